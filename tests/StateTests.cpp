#include "TestHelpers.h"

#include "fuzz/SeedReplay.h"
#include "fuzz/StateRestoreCheck.h"
#include "presets/StateSerializer.h"

#include <map>

#include <random>

namespace morvantis::test
{
namespace
{
/** Moves every parameter somewhere other than its default. */
void scramble (MorvantisSynthAudioProcessor& processor, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> normalised (0.05f, 0.95f);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (normalised (random));
}

/** JUCE's framing (magic, length, text, a zero) around bytes as they stand, valid or not. */
juce::MemoryBlock frameBytes (const char* bytes, size_t size)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) size + 1);
    out.write (bytes, size);
    out.writeByte (0);
    return block;
}

juce::MemoryBlock frameText (const juce::String& text)
{
    return frameBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::MemoryBlock frame (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr) << xmlText;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

/** A saved block of a fresh instance, as XML text, for tests to edit. */
juce::String savedXml (MorvantisSynthAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())->toString();
}
} // namespace

TEST (StateSerializer, RoundTripRestoresEveryRawValueExactly)
{
    MorvantisSynthAudioProcessor source;
    scramble (source, 7);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    MorvantisSynthAudioProcessor restored;
    ASSERT_TRUE (restored.restoreState (block.getData(), (int) block.getSize()));
    EXPECT_EQ (rawValues (restored), rawValues (source));
    EXPECT_NE (rawValues (restored), rawValues (*std::make_unique<MorvantisSynthAudioProcessor>()));
}

TEST (StateSerializer, SavedBlockShape)
{
    MorvantisSynthAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // JUCE's framing: magic, length, UTF-8 text, a terminating zero.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MORVANTIS_STATE");
    EXPECT_EQ (xml->getStringAttribute ("formatVersion"), "1");
    EXPECT_EQ (xml->getNumChildElements(), 37);

    std::set<juce::String> ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        const auto id = child->getStringAttribute ("id");
        ids.insert (id);
        auto* parameter = processor.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), parameter->convertFrom0to1 (parameter->getDefaultValue())) << id;
    }
    EXPECT_EQ (ids.size(), 37u);

    // The live tree is not marked: only the saved copy carries the version.
    EXPECT_FALSE (processor.getValueTreeState().state.hasProperty ("formatVersion"));
}

TEST (StateSerializer, RejectedBlocksChangeNothing)
{
    MorvantisSynthAudioProcessor processor;
    scramble (processor, 3);
    const auto before = rawValues (processor);

    MorvantisSynthAudioProcessor other;
    const auto good = frame (savedXml (other));
    const juce::String plainXml = savedXml (other);

    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock badLength (good);
    static_cast<uint8_t*> (badLength.getData())[4] = 10; // claims less text than the document needs
    static_cast<uint8_t*> (badLength.getData())[5] = 0;
    const char unclosed[] = "<MORVANTIS_STATE formatVersion=\"1\"><PARAM id=\"glide\" value=\"1\"";
    const auto malformed = frameBytes (unclosed, sizeof (unclosed) - 1);

    // Ends in a UTF-8 lead byte with nothing after it: once made JUCE's XML reader run off the block.
    const char endsInLeadByte[] = "<MORVANTIS_STATE><PARAM id=\"glide\" value=\"\xf0";
    auto brokenUtf8 = frameBytes (endsInLeadByte, sizeof (endsInLeadByte) - 1);
    brokenUtf8.setSize (brokenUtf8.getSize() - 1); // and no terminating zero either

    // Constructs that made the XML reader hang: a processing instruction among the contents,
    // and nested entities from a document type declaration.
    const auto instruction = frameText (plainXml.replace ("<PARAM id=\"glide\"", "<?pi x?>text<PARAM id=\"glide\""));
    juce::String doc = "<!DOCTYPE MORVANTIS_STATE [<!ENTITY a \"aaaaaaaaaaaaaaaa\">";
    for (char name = 'b'; name <= 'k'; ++name)
    {
        const auto previous = "&" + juce::String::charToString ((juce::juce_wchar) (name - 1)) + ";";
        doc << "<!ENTITY " << juce::String::charToString ((juce::juce_wchar) name) << " \"" << previous << previous << previous << "\">";
    }
    doc << "]><MORVANTIS_STATE><PARAM id=\"glide\" value=\"&k;\"/></MORVANTIS_STATE>";
    const auto entities = frameText (doc);

    // 0xC1 0xB2 is an overlong 'r': once read, it saved back as text that no longer read.
    auto overlongText = plainXml.toStdString();
    overlongText.replace (overlongText.find ("PARAM"), 5, "PA\xc1\xb2M");
    const auto overlong = frameBytes (overlongText.data(), overlongText.size());

    // Found by fuzzing: a length far beyond the data around "<L>jP&#x", whose unterminated
    // character reference made JUCE's XML reader read past the end of its buffer.
    juce::MemoryBlock unterminatedReference;
    unterminatedReference.loadFromHexString ("564332210100005d3c4c3e6a50262378");

    // An attribute given twice: JUCE never writes one, and expat refuses it.
    const auto repeated = frameText (plainXml.replace ("<PARAM id=\"glide\" value=", "<PARAM id=\"glide\" value=\"0.5\" value="));

    struct Case { const char* what; const void* data; int size; };
    const std::vector<Case> cases {
        { "an unterminated character reference", unterminatedReference.getData(), (int) unterminatedReference.getSize() },
        { "an attribute given twice", repeated.getData(), (int) repeated.getSize() },
        { "null", nullptr, 100 },
        { "empty", good.getData(), 0 },
        { "negative size", good.getData(), -5 },
        { "plain XML without framing", plainXml.toRawUTF8(), (int) plainXml.getNumBytesAsUTF8() },
        { "truncated framing", truncated.getData(), (int) truncated.getSize() },
        { "length cutting the document short", badLength.getData(), (int) badLength.getSize() },
        { "malformed XML", malformed.getData(), (int) malformed.getSize() },
        { "text that is not UTF-8", brokenUtf8.getData(), (int) brokenUtf8.getSize() },
        { "a processing instruction among the contents", instruction.getData(), (int) instruction.getSize() },
        { "an overlong UTF-8 form", overlong.getData(), (int) overlong.getSize() },
        { "entities declared in a document type", entities.getData(), (int) entities.getSize() },
    };

    const auto otherPlugin = frame ("<SOME_OTHER_SYNTH><PARAM id=\"glide\" value=\"1\"/></SOME_OTHER_SYNTH>");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (processor.restoreState (c.data, c.size));
        processor.setStateInformation (c.data, c.size);
        EXPECT_EQ (rawValues (processor), before);
    }

    EXPECT_FALSE (processor.restoreState (otherPlugin.getData(), (int) otherPlugin.getSize()));
    EXPECT_EQ (rawValues (processor), before);
}

TEST (StateSerializer, AcceptedVariants)
{
    MorvantisSynthAudioProcessor reference;
    auto xmlText = savedXml (reference);

    struct Case { const char* what; juce::String text; };
    const std::vector<Case> cases {
        { "letter case of the root", xmlText.replace ("MORVANTIS_STATE", "morvantis_state") },
        { "a later format version", xmlText.replace ("formatVersion=\"1\"", "formatVersion=\"2\"") },
        { "no format version", xmlText.replace ("formatVersion=\"1\"", "") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MorvantisSynthAudioProcessor processor;
        scramble (processor, 11);
        const auto block = frame (c.text);
        EXPECT_TRUE (processor.restoreState (block.getData(), (int) block.getSize()));
        EXPECT_EQ (rawValues (processor), rawValues (reference));
    }
}

TEST (StateSerializer, ValuesAreClampedMissingOnesKeptUnusableOnesDefaulted)
{
    MorvantisSynthAudioProcessor processor;
    setRawParameter (processor.getValueTreeState(), "glide", 1.25f);
    setRawParameter (processor.getValueTreeState(), "ampAttack", 4.0f);

    auto xml = juce::parseXML (savedXml (*std::make_unique<MorvantisSynthAudioProcessor>()));
    for (auto* child : xml->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        if (id == "filterCutoff")
            child->setAttribute ("value", 50000.0);
        if (id == "ampAttack")
            child->setAttribute ("value", "nan");
        if (id == "filterResonance")
            child->removeAttribute ("value");
    }
    if (auto* glide = xml->getChildByAttribute ("id", "glide"))
        xml->removeChildElement (glide, true);
    xml->createNewChildElement ("PARAM")->setAttribute ("id", "notAParameter");

    const auto block = frame (xml->toString());
    ASSERT_TRUE (processor.restoreState (block.getData(), (int) block.getSize()));

    const auto& refs = processor.getParameterReferences();
    EXPECT_FLOAT_EQ (refs.filterCutoff->load(), 20000.0f);
    EXPECT_FLOAT_EQ (refs.glide->load(), 1.25f);
    EXPECT_FLOAT_EQ (refs.ampAttack->load(), 0.035f);
    EXPECT_FLOAT_EQ (refs.filterResonance->load(), 0.25f);
    for (const auto* id : parameterIds)
        EXPECT_TRUE (std::isfinite (processor.getValueTreeState().getRawParameterValue (id)->load())) << id;
}

TEST (StateSerializer, OddlyWrittenNumbersReadAsTheyWouldAnywhere)
{
    struct Case { const char* text; float expectedCutoff; };
    const Case cases[] {
        { "1e999999999999", 20000.0f }, { "-1e999999999999", 20.0f }, { "1e-999999999", 20.0f },
        { " +500", 500.0f }, { "640abc", 640.0f }, { "abc", 20.0f }, { "inf", 20000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        MorvantisSynthAudioProcessor processor;
        auto xml = juce::parseXML (savedXml (processor));
        xml->getChildByAttribute ("id", "filterCutoff")->setAttribute ("value", c.text);
        const auto block = frame (xml->toString());
        ASSERT_TRUE (processor.restoreState (block.getData(), (int) block.getSize()));
        EXPECT_NEAR (processor.getParameterReferences().filterCutoff->load(), c.expectedCutoff, 0.01f);
    }
}

TEST (StateSerializer, ElementsOfAnyTypeCarryingAParameterIdAreReadSafely)
{
    // The state object finds a parameter's element by its id whatever the element is
    // called; such an element is read like a PARAM, through the same safe number reading.
    struct Case { const char* text; const char* id; float expected; };
    const Case cases[] {
        { "<MORVANTIS_STATE><A id=\"reverbSize\" value=\"0.25\"/></MORVANTIS_STATE>", "reverbSize", 0.25f },
        { "<MORVANTIS_STATE><X id=\"filterCutoff\" value=\"1e999999999999\"/></MORVANTIS_STATE>", "filterCutoff", 20000.0f },
        { "<MORVANTIS_STATE><X id=\"ampAttack\" value=\"nan\"/></MORVANTIS_STATE>", "ampAttack", 0.035f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        MorvantisSynthAudioProcessor processor;
        setRawParameter (processor.getValueTreeState(), c.id, 0.9f * processor.getValueTreeState().getParameterRange (c.id).end);
        const auto block = frameText (c.text);
        ASSERT_TRUE (processor.restoreState (block.getData(), (int) block.getSize()));
        EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue (c.id)->load(), c.expected, 1.0e-3f);
    }

    // Found by fuzzing: a block whose only element is not a PARAM and whose value has an
    // exponent JUCE's parser overflows on, read safely once the document is whole, and
    // refused as it was found, cut off before its end.
    const auto whole = frameText ("<MORVANTIS_STATE><A id=\"reverbSize\" value=\"0e11920922295\"></A></MORVANTIS_STATE>");
    juce::MemoryBlock cutOff;
    cutOff.loadFromHexString ("56433221223f3e203c4d4f5256414e5449535f53544154453e3c412069643d2272657665726253697a65"
                              "2276616c75653d2230653131393230393232323935223e3c2f");
    ASSERT_EQ (cutOff.getSize(), 67u);

    MorvantisSynthAudioProcessor processor;
    setRawParameter (processor.getValueTreeState(), "reverbSize", 0.5f);
    EXPECT_FALSE (processor.restoreState (cutOff.getData(), (int) cutOff.getSize()));
    EXPECT_EQ (processor.getParameterReferences().reverbSize->load(), 0.5f);
    ASSERT_TRUE (processor.restoreState (whole.getData(), (int) whole.getSize()));
    EXPECT_EQ (processor.getParameterReferences().reverbSize->load(), 0.0f);
}

TEST (StateSerializer, EverySeedAndFindingOfTheFuzzerRestoresAsExpected)
{
    // The state fuzzer's seeds and past findings, each with the outcome it must have, held
    // to the fuzzer's own rules. A new seed needs a row here.
    const std::map<juce::String, bool> acceptedSeeds {
        { "default.state", true },
        { "gravity-well.state", true },
        { "program-113.state", true },
        { "regression-duplicate-and-broken-elements.state", false }, // not well-formed XML
        { "regression-instruction-in-content.state", false },        // a processing instruction in the contents
        { "regression-overlong-utf8.state", false },                 // not UTF-8
        { "regression-param-id-on-other-element.state", false },     // cut off before its end
        { "regression-saved-value-differs.state", false },           // not well-formed XML
        { "regression-unterminated-hex-reference.state", false },    // "&#x" at the end of the text
    };

    MorvantisSynthAudioProcessor processor;
    fuzz::replaySeeds ("state", acceptedSeeds, [&] (const uint8_t* data, size_t size) { return fuzz::restoreAndCheck (processor, data, size); },
                       true);
}

TEST (StateSerializer, CurrentProgramSurvivesARestore)
{
    MorvantisSynthAudioProcessor older;
    juce::MemoryBlock block;
    older.getStateInformation (block);

    MorvantisSynthAudioProcessor processor;
    processor.setCurrentProgram (5);
    ASSERT_TRUE (processor.restoreState (block.getData(), (int) block.getSize()));
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_EQ (rawValues (processor), rawValues (older));
}

// Blocks saved by earlier builds (kept with the fuzzer's seeds) restore to the same values
// and save again byte for byte: how values read as text has no part in what is stored.
TEST (StateSerializer, BlocksSavedByEarlierBuildsSaveAgainUnchanged)
{
    for (const auto* name : { "default.state", "gravity-well.state", "program-113.state" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock saved;
        ASSERT_TRUE (juce::File (MORVANTIS_FUZZ_CORPUS).getChildFile ("state").getChildFile (name).loadFileAsData (saved));

        // From somewhere else entirely, so a block that restored nothing could not pass.
        MorvantisSynthAudioProcessor processor;
        scramble (processor, 21);
        ASSERT_TRUE (processor.restoreState (saved.getData(), (int) saved.getSize()));
        juce::MemoryBlock again;
        processor.getStateInformation (again);
        EXPECT_TRUE (again == saved) << juce::String::createStringFromData (again.getData(), (int) again.getSize());
    }
}

} // namespace morvantis::test
