// libFuzzer target: the gate every outside XML text passes before JUCE's reader. Any
// bytes are either refused with a reason or read by JUCE without a sanitizer report; what
// it accepts, JUCE writes back in a form it accepts and reads again. And whatever text JUCE
// is given to write, the gate accepts JUCE's writing of it. (The tree read back may differ
// in JUCE's own ways: it joins neighbouring text and turns a carriage return into a line feed.)

#include "presets/XmlGate.h"

#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void fail (const char* rule)
{
    std::fprintf (stderr, "xml gate: %s\n", rule);
    std::abort();
}

/** Any string JUCE can hold, made from the bytes three at a time. */
juce::String anyText (const uint8_t* data, size_t size)
{
    juce::String text;
    for (size_t i = 0; i + 2 < size; i += 3)
    {
        auto c = (juce::juce_wchar) (((uint32_t) data[i] << 16 | (uint32_t) data[i + 1] << 8 | data[i + 2]) % 0x110000);
        if (c == 0 || (c >= 0xd800 && c <= 0xdfff))
            c = data[i + 2] % 31 + 1;
        text += juce::String::charToString (c);
    }
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String error;
    const auto xml = morvantis::XmlGate::parse (reinterpret_cast<const char*> (data), size, error);
    if ((xml == nullptr) == error.isEmpty())
        fail ("a refusal without a reason, or a reason without a refusal");

    if (xml != nullptr)
    {
        const auto written = xml->toString();
        if (morvantis::XmlGate::parse (written, error) == nullptr)
            fail ("JUCE's writing of an accepted document was refused");
    }

    juce::XmlElement element ("E");
    const auto text = anyText (data, size);
    element.setAttribute ("a", text);
    element.addTextElement (text);
    if (morvantis::XmlGate::check (element.toString().toRawUTF8(), element.toString().getNumBytesAsUTF8()).isNotEmpty())
        fail ("text JUCE wrote was refused");
    return 0;
}
