/*
 * Tests for XmlGate, which decides whether bytes are XML that JUCE's reader can take safely. The
 * same bytes go to check, which returns a reason or an empty string, and to parse, which returns
 * an element or null with an error; the two must agree. Refused inputs come from three sources:
 * inputs that break JUCE's reader, deep nesting, and text that is not XML at all. Accepted inputs
 * must parse to what juce::parseXML gives, and anything JUCE writes must pass. The last test
 * checks the standalone settings file, which is moved to a ".damaged" sibling when the check
 * fails.
 */
#include "TestHelpers.h"

#include "presets/XmlGate.h"
#include "standalone/SettingsFileCheck.h"

#include <random>

namespace morvantis::test
{
namespace
{
// Passes the string's bytes without a terminator. An empty result means the text passed.
juce::String checkText (const std::string& text)
{
    return XmlGate::check (text.data(), text.size());
}

/** What JUCE's own writer makes of an element: the form every file and block of ours takes. */
std::string writtenByJuce (const juce::XmlElement& element)
{
    return element.toString().toStdString();
}
} // namespace

TEST (XmlGate, RefusesWhatJucesReaderMisreads)
{
    struct Case { const char* what; std::string text; };
    std::string deep;
    // The loop runs from 0 through maxDepth inclusive, so this opens maxDepth + 1 elements, one
    // level past the limit. The passing test below stops one short of this.
    for (int i = 0; i <= XmlGate::maxDepth; ++i)
        deep += "<a>";
    for (int i = 0; i <= XmlGate::maxDepth; ++i)
        deep += "</a>";

    const std::vector<Case> cases {
        // What made JUCE's reader step past the end of its buffer.
        { "a hexadecimal reference cut off by the end", "<L>jP&#x" },
        { "a hexadecimal reference without its semicolon", "<L a=\"&#x41\"/>" },
        { "a decimal reference without its semicolon", "<L>&#65</L>" },
        { "a reference with no digits", "<L>&#;</L>" },
        { "an upper-case X", "<L>&#X41;</L>" },
        { "an unknown entity", "<L>&nbsp;</L>" },
        { "an entity name in another letter case", "<L>&AMP;</L>" },
        { "a bare ampersand", "<L>a & b</L>" },
        { "a reference to nothing", "<L>&#0;</L>" },
        { "a reference to a surrogate", "<L>&#55296;</L>" },
        { "a reference beyond Unicode", "<L>&#1114112;</L>" },
        { "a reference with digits beyond what JUCE reads", "<L>&#x00000001A;</L>" },
        // What made it loop for ages.
        { "a processing instruction among the contents", "<L><?pi x?></L>" },
        { "a processing instruction before the root", "<?pi x?><L/>" },
        { "a document type", "<!DOCTYPE L><L/>" },
        { "declared entities", "<!DOCTYPE L [<!ENTITY a \"aaaa\">]><L>&a;</L>" },
        // What runs its recursion out of stack.
        { "nesting deeper than any of our formats", deep },
        // Plainly not a document.
        { "nothing", "" },
        { "only blanks", "   " },
        { "an unclosed element", "<L><P/>" },
        { "crossed elements", "<L><P></L></P>" },
        { "text after the root", "<L/>text" },
        { "an attribute given twice", "<L a=\"1\" a=\"2\"/>" },
        { "attributes without a space between them", "<L a=\"1\"b=\"2\"/>" },
        { "a raw control character", "<L>\x1a</L>" },
        { "a zero byte", std::string ("<L>\0</L>", 8) },
        { "an overlong UTF-8 form", "<L>\xc1\xb2</L>" },
        { "a UTF-8 lead byte at the end", "<L>\xf0" },
        { "an encoded surrogate", "<L>\xed\xa0\x80</L>" },
        { "a declaration not at the start", " <?xml version=\"1.0\"?><L/>" },
        { "UTF-16", std::string ("\xff\xfe<\0L\0/\0>\0", 10) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case must be refused twice: check must give a non-empty reason, and parse must give
        // null with an error. Neither entry point may let through what the other refuses.
        EXPECT_FALSE (checkText (c.text).isEmpty());
        juce::String error;
        EXPECT_EQ (XmlGate::parse (c.text.data(), c.text.size(), error), nullptr);
        EXPECT_TRUE (error.isNotEmpty());
    }

    // The reason names the line, for a file's message.
    EXPECT_TRUE (checkText ("<L>\n<P>\n&#x</P></L>").startsWith ("line 3: ")) << checkText ("<L>\n<P>\n&#x</P></L>");
}

TEST (XmlGate, PassesWellFormedTextAsJuceReadsIt)
{
    struct Case { const char* what; std::string text; };
    std::string deepest;
    // Strictly below maxDepth gives exactly maxDepth levels, so the limit itself is allowed.
    for (int i = 0; i < XmlGate::maxDepth; ++i)
        deepest += "<a>";
    for (int i = 0; i < XmlGate::maxDepth; ++i)
        deepest += "</a>";

    const std::vector<Case> cases {
        { "a declaration and one element", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <L a=\"1\"/>" },
        { "a declaration naming another encoding (read as UTF-8, as JUCE does)", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><L/>" },
        { "JUCE's control characters in an attribute", "<L a=\"x&#26;y&#1;&#31;&#x1A;&#65534;&#65535;\"/>" },
        { "JUCE's control characters in text", "<L>&#8;&#27;</L>" },
        { "tab, line feed and carriage return as references", "<L a=\"&#9;&#10;&#13;\"/>" },
        { "the five entities", "<L a=\"&amp;&lt;&gt;&quot;&apos;\"/>" },
        { "characters beyond ASCII, raw and as references", "<L a=\"\xc3\xa9&#233;&#x1F600;\xf0\x9f\x98\x80\"/>" },
        { "comments", "<!-- before --><L><!-- inside --></L><!-- after -->" },
        { "a CDATA section", "<L><![CDATA[<not an element> & so on]]></L>" },
        { "indented, with CRLF line ends", "<L>\r\n  <P id=\"a\"/>\r\n</L>\r\n" },
        { "single quotes", "<L a='1'/>" },
        { "nesting as deep as allowed", deepest },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (checkText (c.text), juce::String());
        juce::String error;
        auto xml = XmlGate::parse (c.text.data(), c.text.size(), error);
        ASSERT_NE (xml, nullptr) << error;
        // The gate's element must match JUCE's own parse of the same bytes read as UTF-8. Passing
        // false makes attribute order count as well.
        EXPECT_TRUE (xml->isEquivalentTo (juce::parseXML (juce::String::fromUTF8 (c.text.data(), (int) c.text.size())).get(), false));
    }
}

TEST (XmlGate, PassesEverythingJuceWrites)
{
    // Every code point JUCE can hold, in attributes and in text, as JUCE writes it: control
    // characters become references that strict XML forbids, and they must still pass.
    juce::XmlElement root ("ROOT");
    juce::String all;
    // Every code point is included up to 0x800, then every 97th (0x800, 0x861, …) to keep the
    // string small. Surrogates are skipped because a JUCE string can't hold them as single
    // characters.
    for (juce::juce_wchar c = 1; c < 0x110000; c += (c < 0x800 ? 1 : 97))
        if (c < 0xd800 || c > 0xdfff)
            all += juce::String::charToString (c);
    // These two are added by hand because the stride of 97 may step over them. The passing test
    // shows JUCE writes them as references.
    all += juce::String::charToString (0xfffe) + juce::String::charToString (0xffff);
    root.setAttribute ("all", all);
    root.createNewChildElement ("TEXT")->addTextElement (all);

    // The fixed seed makes the 200 random strings the same on every run.
    std::mt19937 random (5);
    for (int i = 0; i < 200; ++i)
    {
        juce::String text;
        for (int k = 0; k < 12; ++k)
        {
            // This gives 1 to 0x10ffff. A surrogate is swapped for 1 to 32, which is mostly
            // control characters that JUCE writes as references.
            auto c = (juce::juce_wchar) (random() % 0x10ffff + 1);
            if (c >= 0xd800 && c <= 0xdfff)
                c = (juce::juce_wchar) (random() % 32 + 1);
            text += juce::String::charToString (c);
        }
        auto* child = root.createNewChildElement ("P" + juce::String (i));
        child->setAttribute ("value", text);
        child->addTextElement (text);
    }

    // JUCE's default layout and its single-line layout must both pass.
    for (const auto& text : { writtenByJuce (root), root.toString (juce::XmlElement::TextFormat().singleLine()).toStdString() })
    {
        EXPECT_EQ (checkText (text), juce::String());
        juce::String error;
        auto again = XmlGate::parse (text.data(), text.size(), error);
        ASSERT_NE (again, nullptr) << error;

        // Attributes, where our formats keep their values, come back exactly. (Text nodes
        // come back in JUCE's own way: it reads a carriage return as a line feed.)
        EXPECT_EQ (again->getStringAttribute ("all"), all);
        // Each random value is compared against the element it was written from, not against a
        // fixed string.
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ (again->getChildByName ("P" + juce::String (i))->getStringAttribute ("value"),
                       root.getChildByName ("P" + juce::String (i))->getStringAttribute ("value"));
    }

    // And the instrument's own saved state, as a host stores it.
    MorvantisSynthAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* bytes = static_cast<const char*> (block.getData());
    // The check reads only the bytes between the block's first 8 bytes and its final byte.
    EXPECT_EQ (XmlGate::check (bytes + 8, block.getSize() - 9), juce::String());
}

} // namespace morvantis::test

namespace morvantis::test
{

TEST (StandaloneSettingsFile, ADamagedFileIsSetAsideBeforeJuceReadsIt)
{
    // A fresh temporary path is made into a directory, so the settings file has a folder of its
    // own.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("Morvantis Synth.settings");

    // As JUCE writes it: the audio setup as an element, the state as text.
    const juce::String good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                              "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\"/>\n  </VALUE>\n"
                              "  <VALUE name=\"filterState\" val=\"1105.VMjLg&#26;\"/>\n</PROPERTIES>\n";
    struct Case { const char* what; juce::String text; bool safe; };
    // The last case is refused even though the outer document is well formed. Its value decodes to
    // "<A>&#x", so the check also judges XML held inside value text. The case before it decodes to
    // a well-formed "<A/>" and passes.
    const std::vector<Case> cases {
        { "as JUCE writes it", good, true },
        { "XML inside a value, as a hand edit might leave it", good.replace ("1105.VMjLg&#26;", "&lt;A/&gt;"), true },
        { "cut off", good.dropLastCharacters (40), false },
        { "an unterminated reference", good.replace ("&#26;", "&#x"), false },
        { "damaged XML inside a value", good.replace ("1105.VMjLg&#26;", "&lt;A&gt;&amp;#x"), false },
    };

    // A missing file counts as nothing to report.
    EXPECT_EQ (checkSettingsFile (file), juce::String()) << "no file yet";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.replaceWithText (c.text));
        // The text is read back before any check, so the set-aside copy can be compared with it
        // byte for byte.
        const auto written = file.loadFileAsString();
        EXPECT_EQ (checkSettingsFile (file).isEmpty(), c.safe) << checkSettingsFile (file);
        // The call reports success in both cases. A safe file stays where it is, while a damaged
        // one is moved to the ".damaged" name with its contents unchanged.
        EXPECT_TRUE (setAsideDamagedSettingsFile (file));
        EXPECT_EQ (file.existsAsFile(), c.safe);
        const auto aside = file.getSiblingFile (file.getFileName() + ".damaged");
        EXPECT_EQ (aside.existsAsFile(), ! c.safe);
        if (! c.safe)
        {
            EXPECT_EQ (aside.loadFileAsString(), written) << "the damaged file is kept as it was";
        }
        // The aside file is removed so the next case starts without one; its absence is asserted
        // for safe cases.
        aside.deleteFile();
    }
}

} // namespace morvantis::test
