#include "presets/XmlGate.h"

#include <expat.h>

#include <climits>
#include <string>

namespace morvantis
{
namespace
{
/** Well-formed UTF-8 in the strict sense: no overlong forms, surrogates or code points
    beyond U+10FFFF. JUCE's own check lets overlong forms through, and its reader then
    turns them into text that no longer reads back; JUCE's reader also decodes a
    multi-byte sequence without looking for the end of the text.
*/
bool isStrictUtf8 (const unsigned char* text, size_t length)
{
    for (size_t i = 0; i < length;)
    {
        const auto lead = text[i];
        if (lead < 0x80) { ++i; continue; }

        size_t extra = 0;
        unsigned int lowestSecond = 0x80, highestSecond = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)      extra = 1;
        else if (lead == 0xe0)                 { extra = 2; lowestSecond = 0xa0; }
        else if (lead >= 0xe1 && lead <= 0xec) extra = 2;
        else if (lead == 0xed)                 { extra = 2; highestSecond = 0x9f; }
        else if (lead >= 0xee && lead <= 0xef) extra = 2;
        else if (lead == 0xf0)                 { extra = 3; lowestSecond = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3) extra = 3;
        else if (lead == 0xf4)                 { extra = 3; highestSecond = 0x8f; }
        else return false;

        if (i + extra >= length || text[i + 1] < lowestSecond || text[i + 1] > highestSecond)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

/** Code points JUCE writes as character references that XML 1.0 forbids: the control
    characters other than tab, line feed and carriage return, and U+FFFE and U+FFFF. */
bool isCharacterJuceWritesButXmlForbids (unsigned long long codePoint)
{
    return (codePoint >= 1 && codePoint < 0x20 && codePoint != 0x09 && codePoint != 0x0a && codePoint != 0x0d)
        || codePoint == 0xfffe || codePoint == 0xffff;
}

/** The text with every complete reference to such a character ("&#26;", "&#x1A;") turned
    into a reference to a space, for expat's eyes only: JUCE reads the original, which
    holds nothing else that could differ. Empty when there is none to replace. */
std::string withJuceCharacterReferencesAllowed (const char* text, size_t length)
{
    std::string copy;
    size_t copiedUpTo = 0;

    for (size_t i = 0; i + 3 < length; ++i)
    {
        if (text[i] != '&' || text[i + 1] != '#')
            continue;

        // No longer than JUCE's reader takes them: 8 hexadecimal or 12 decimal digits.
        const auto hex = text[i + 2] == 'x';
        const size_t maxDigits = hex ? 8 : 12;
        auto k = i + (hex ? 3 : 2);
        unsigned long long value = 0;
        size_t digits = 0;
        for (; k < length && digits <= maxDigits; ++k, ++digits)
        {
            const auto c = text[k];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                break;
            value = value * (hex ? 16u : 10u) + (unsigned long long) digit;
        }

        if (digits == 0 || digits > maxDigits || k >= length || text[k] != ';' || ! isCharacterJuceWritesButXmlForbids (value))
            continue;

        copy.append (text + copiedUpTo, i - copiedUpTo);
        copy.append ("&#32;");
        copiedUpTo = k + 1;
        i = k;
    }

    if (copiedUpTo == 0)
        return {};

    copy.append (text + copiedUpTo, length - copiedUpTo);
    return copy;
}

/** What expat's callbacks found that JUCE's reader must not see. */
struct Inspection
{
    XML_Parser parser = nullptr;
    int depth = 0;
    const char* refusal = nullptr;

    void refuse (const char* reason)
    {
        if (refusal == nullptr)
            refusal = reason;
        XML_StopParser (parser, XML_FALSE);
    }
};

extern "C" void onStartElement (void* data, const XML_Char*, const XML_Char**)
{
    auto& inspection = *static_cast<Inspection*> (data);
    if (++inspection.depth > XmlGate::maxDepth)
        inspection.refuse ("elements are nested too deeply");
}

extern "C" void onEndElement (void* data, const XML_Char*)
{
    --static_cast<Inspection*> (data)->depth;
}

extern "C" void onProcessingInstruction (void* data, const XML_Char*, const XML_Char*)
{
    static_cast<Inspection*> (data)->refuse ("a processing instruction is not allowed");
}

extern "C" void onDoctype (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<Inspection*> (data)->refuse ("a document type declaration is not allowed");
}

juce::String refusalAt (XML_Parser parser, const char* reason)
{
    return "line " + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser)) + ": " + reason;
}
} // namespace

juce::String XmlGate::check (const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0)
        return "the text is empty";

    // Far beyond any file of ours; expat counts in int.
    constexpr size_t maxBytes = 64u << 20;
    if (numBytes > maxBytes)
        return "the text is larger than 64 MB";

    if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (utf8), numBytes))
        return "the text is not valid UTF-8";

    const auto allowed = withJuceCharacterReferencesAllowed (utf8, numBytes);
    const auto* text = allowed.empty() ? utf8 : allowed.data();
    const auto length = allowed.empty() ? numBytes : allowed.size();

    // UTF-8 whatever the declaration says: that is how JUCE reads it.
    Inspection inspection;
    inspection.parser = XML_ParserCreate ("UTF-8");
    if (inspection.parser == nullptr)
        return "out of memory";

    XML_SetUserData (inspection.parser, &inspection);
    XML_SetElementHandler (inspection.parser, onStartElement, onEndElement);
    XML_SetProcessingInstructionHandler (inspection.parser, onProcessingInstruction);
    XML_SetStartDoctypeDeclHandler (inspection.parser, onDoctype);

    juce::String reason;
    if (XML_Parse (inspection.parser, text, (int) length, XML_TRUE) == XML_STATUS_ERROR || inspection.refusal != nullptr)
        reason = refusalAt (inspection.parser, inspection.refusal != nullptr ? inspection.refusal
                                                                             : XML_ErrorString (XML_GetErrorCode (inspection.parser)));
    XML_ParserFree (inspection.parser);
    return reason;
}

std::unique_ptr<juce::XmlElement> XmlGate::parse (const char* utf8, size_t numBytes, juce::String& error)
{
    error = check (utf8, numBytes);
    if (error.isNotEmpty())
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (utf8, (int) numBytes));
    if (xml == nullptr)
        error = "the XML could not be read";
    return xml;
}

std::unique_ptr<juce::XmlElement> XmlGate::parse (const juce::String& text, juce::String& error)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), error);
}

} // namespace morvantis
