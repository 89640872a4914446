#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace morvantis
{

/** The one way XML text from outside (a host's state block, a preset file, a MIDI map)
    reaches JUCE's XML reader.

    JUCE's reader assumes well-formed input and mis-reads some malformed text badly: an
    unterminated character reference ("&#x" at the end) makes it step past the end of its
    buffer, a processing instruction among an element's contents or a document type
    declaration makes it loop for ages, and deep nesting runs it out of stack. So every
    text is first checked by expat, a strict and widely fuzzed XML parser, and only a
    well-formed document without those constructs is handed to JUCE, which then builds
    the tree as it always has.

    Everything JUCE writes passes: JUCE writes control characters as character references
    ("&#26;"), which XML 1.0 forbids and expat refuses, so those few are allowed.

    Any thread; allocates, so never the audio thread.
*/
class XmlGate
{
public:
    XmlGate() = delete;

    /** Deeper nesting than any of our formats uses is refused (JUCE's reader recurses). */
    static constexpr int maxDepth = 32;

    /** Why the text may not be parsed, as one sentence naming the line, or empty when it may.
        The text is the UTF-8 bytes as they stand, with no terminating zero. */
    static juce::String check (const char* utf8, size_t numBytes);

    /** The document element of a text that passes check(), built by JUCE's reader; null
        otherwise, with the reason in `error`. */
    static std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes, juce::String& error);
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String& error);
};

} // namespace morvantis
