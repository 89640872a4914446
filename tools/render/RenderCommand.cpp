#include "render/RenderCommand.h"

#include "core/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>

namespace morvantis
{
namespace
{
constexpr double maxDefaultTailSeconds = 30.0;
constexpr double maxSeconds = 3600.0;

const char* const usage =
    "usage: morvantis-render --out FILE.wav [--midi FILE.mid | --notes 60,64,67 [--hold S] [--velocity V]]\n"
    "                        [--program N] [--state FILE] [--set ID=VALUE ...] [--rate 48000] [--block 512]\n"
    "                        [--channels 1|2] [--tail S] [--bits 16|24|32f] [--save-state FILE]\n"
    "       morvantis-render --list-params\n"
    "       morvantis-render --list-programs\n";

/** A user error: its text goes to stderr as it stands. */
struct UsageError
{
    juce::String message;
};

double parseNumber (const juce::String& text, const juce::String& what)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        throw UsageError { what + " needs a number, got an empty value" };

    char* end = nullptr;
    errno = 0;
    const auto value = std::strtod (trimmed.toRawUTF8(), &end);
    if (end == nullptr || *end != '\0' || errno == ERANGE || ! std::isfinite (value))
        throw UsageError { what + " needs a number, got '" + text + "'" };
    return value;
}

double parseInRange (const juce::String& text, const juce::String& what, double minimum, double maximum)
{
    const auto value = parseNumber (text, what);
    if (value < minimum || value > maximum)
        throw UsageError { what + " must be between " + juce::String (minimum) + " and " + juce::String (maximum)
                           + ", got " + text };
    return value;
}

int parseInteger (const juce::String& text, const juce::String& what, int minimum, int maximum)
{
    const auto value = parseInRange (text, what, minimum, maximum);
    if (value != std::floor (value))
        throw UsageError { what + " must be a whole number, got " + text };
    return (int) value;
}

struct Settings
{
    juce::File output, midiFile, stateFile, saveStateFile;
    std::vector<int> notes;
    double holdSeconds = 1.0;
    int velocity = 100;
    std::optional<int> program;
    std::vector<std::pair<juce::String, float>> parameterSets;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    std::optional<double> tailSeconds;
    int bits = 16;
    bool listParameters = false, listPrograms = false, help = false;
};

juce::File fileArgument (const juce::String& text)
{
    if (text.isEmpty())
        throw UsageError { "a file name is empty" };
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

Settings parseArguments (const juce::StringArray& arguments)
{
    Settings settings;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& option = arguments[i];
        const auto value = [&]() -> juce::String
        {
            if (i + 1 >= arguments.size())
                throw UsageError { option + " needs a value" };
            return arguments[++i];
        };

        if (option == "--out")                 settings.output = fileArgument (value());
        else if (option == "--midi")           settings.midiFile = fileArgument (value());
        else if (option == "--state")          settings.stateFile = fileArgument (value());
        else if (option == "--save-state")     settings.saveStateFile = fileArgument (value());
        else if (option == "--hold")           settings.holdSeconds = parseInRange (value(), "--hold", 0.0, maxSeconds);
        else if (option == "--velocity")       settings.velocity = parseInteger (value(), "--velocity", 1, 127);
        else if (option == "--program")        settings.program = parseInteger (value(), "--program", INT_MIN, INT_MAX);
        else if (option == "--rate")           settings.sampleRate = parseInRange (value(), "--rate", 8000.0, 768000.0);
        else if (option == "--block")          settings.blockSize = parseInteger (value(), "--block", 1, 65536);
        else if (option == "--channels")       settings.channels = parseInteger (value(), "--channels", 1, 2);
        else if (option == "--tail")           settings.tailSeconds = parseInRange (value(), "--tail", 0.0, maxSeconds);
        else if (option == "--list-params")    settings.listParameters = true;
        else if (option == "--list-programs")  settings.listPrograms = true;
        else if (option == "--help" || option == "-h") settings.help = true;
        else if (option == "--notes")
        {
            const auto text = value();
            juce::StringArray tokens;
            tokens.addTokens (text, ",", {});
            for (const auto& token : tokens)
                settings.notes.push_back (parseInteger (token, "--notes", 0, 127));
            if (settings.notes.empty())
                throw UsageError { "--notes needs at least one note number" };
        }
        else if (option == "--bits")
        {
            const auto text = value();
            if (text == "16")       settings.bits = 16;
            else if (text == "24")  settings.bits = 24;
            else if (text == "32f") settings.bits = 32;
            else throw UsageError { "--bits must be 16, 24 or 32f, got '" + text + "'" };
        }
        else if (option == "--set")
        {
            const auto text = value();
            const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
            if (! text.contains ("=") || id.isEmpty())
                throw UsageError { "--set needs ID=VALUE, got '" + text + "'" };
            const auto number = parseNumber (text.fromFirstOccurrenceOf ("=", false, false), "--set " + id);
            settings.parameterSets.emplace_back (id, (float) number);
        }
        else
        {
            throw UsageError { "unknown option '" + option + "'" };
        }
    }

    const auto listing = settings.listParameters || settings.listPrograms || settings.help;
    if (! listing && settings.output == juce::File())
        throw UsageError { "--out FILE.wav is required" };
    if (settings.midiFile != juce::File() && ! settings.notes.empty())
        throw UsageError { "--midi and --notes cannot be used together" };

    return settings;
}

/** Note events with their times in seconds, in time order. */
juce::MidiMessageSequence readMidiFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        throw UsageError { "cannot read MIDI file " + file.getFullPathName() };

    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    if (data.getSize() < 14 || std::memcmp (bytes, "MThd", 4) != 0)
        throw UsageError { "not a Standard MIDI File: " + file.getFullPathName() };

    const auto format = (bytes[8] << 8) | bytes[9];
    if (format > 1)
        throw UsageError { "MIDI file type " + juce::String (format) + " is not supported (only types 0 and 1): "
                           + file.getFullPathName() };

    juce::MemoryInputStream stream (data, false);
    juce::MidiFile midi;
    if (! midi.readFrom (stream, true) || midi.getNumTracks() == 0)
        throw UsageError { "malformed MIDI file " + file.getFullPathName() };

    midi.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence merged;
    for (int track = 0; track < midi.getNumTracks(); ++track)
        merged.addSequence (*midi.getTrack (track), 0.0);
    merged.sort();

    for (const auto* event : merged)
        if (! std::isfinite (event->message.getTimeStamp()) || event->message.getTimeStamp() < 0.0)
            throw UsageError { "malformed MIDI file (bad event time) " + file.getFullPathName() };

    return merged;
}

juce::MidiMessageSequence heldNotes (const Settings& settings)
{
    juce::MidiMessageSequence sequence;
    for (auto note : settings.notes)
    {
        sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) settings.velocity).withTimeStamp (0.0));
        sequence.addEvent (juce::MidiMessage::noteOff (1, note).withTimeStamp (settings.holdSeconds));
    }
    sequence.sort();
    return sequence;
}

juce::String kindOf (juce::AudioProcessorParameter* parameter)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr) return "choice";
    if (dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr)    return "int";
    return "float";
}

void listParameters (MorvantisSynthAudioProcessor& processor, std::ostream& out)
{
    const auto& parameters = processor.getParameters();
    for (int index = 0; index < parameters.size(); ++index)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        if (parameter == nullptr)
            continue;
        const auto& range = parameter->getNormalisableRange();
        out << index << '\t' << parameter->getParameterID() << '\t' << parameter->getName (1024) << '\t'
            << kindOf (parameter) << '\t' << range.start << '\t' << range.end << '\t'
            << parameter->convertFrom0to1 (parameter->getDefaultValue()) << '\t' << parameter->getLabel() << '\n';
    }
}

void listPrograms (MorvantisSynthAudioProcessor& processor, std::ostream& out)
{
    for (int index = 0; index < processor.getNumPrograms(); ++index)
        out << index << '\t' << processor.getProgramName (index) << '\n';
}

/** Writes a file through a sibling temporary and a rename, so a failure never leaves a partial file. */
class AtomicFile
{
public:
    explicit AtomicFile (const juce::File& target)
        : destination (target),
          temporary (target.getSiblingFile ("." + target.getFileName() + ".partial-" + juce::String::toHexString (juce::Random().nextInt64())))
    {
        if (! target.getParentDirectory().isDirectory())
            throw UsageError { "cannot write " + target.getFullPathName() + ": the folder does not exist" };
        if (target.isDirectory())
            throw UsageError { "cannot write " + target.getFullPathName() + ": it is a folder" };
    }

    ~AtomicFile() { temporary.deleteFile(); }

    std::unique_ptr<juce::FileOutputStream> open()
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary);
        if (! stream->openedOk())
            throw UsageError { "cannot write " + destination.getFullPathName() + ": " + stream->getStatus().getErrorMessage() };
        return stream;
    }

    void commit()
    {
        if (! temporary.moveFileTo (destination))
            throw UsageError { "cannot write " + destination.getFullPathName() };
    }

private:
    juce::File destination, temporary;
};

void writeBlock (const juce::File& file, const juce::MemoryBlock& block)
{
    AtomicFile atomic (file);
    {
        auto stream = atomic.open();
        if (! stream->write (block.getData(), block.getSize()))
            throw UsageError { "cannot write " + file.getFullPathName() };
        stream->flush();
        if (stream->getStatus().failed())
            throw UsageError { "cannot write " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage() };
    }
    atomic.commit();
}

void applySettings (MorvantisSynthAudioProcessor& processor, const Settings& settings)
{
    if (settings.program.has_value())
    {
        if (*settings.program < 0 || *settings.program >= processor.getNumPrograms())
            throw UsageError { "--program must be between 0 and " + juce::String (processor.getNumPrograms() - 1)
                               + ", got " + juce::String (*settings.program) };
        processor.setCurrentProgram (*settings.program);
    }

    if (settings.stateFile != juce::File())
    {
        juce::MemoryBlock block;
        if (! settings.stateFile.existsAsFile() || ! settings.stateFile.loadFileAsData (block))
            throw UsageError { "cannot read state file " + settings.stateFile.getFullPathName() };
        if (! processor.restoreState (block.getData(), (int) block.getSize()))
            throw UsageError { "the instrument rejected the state file " + settings.stateFile.getFullPathName() };
    }

    auto& state = processor.getValueTreeState();
    for (const auto& [id, value] : settings.parameterSets)
    {
        auto* parameter = state.getParameter (id);
        if (parameter == nullptr)
            throw UsageError { "unknown parameter ID '" + id + "' (see --list-params)" };
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

void render (MorvantisSynthAudioProcessor& processor, const Settings& settings,
             const juce::MidiMessageSequence& events, std::ostream& err, bool showProgress)
{
    const auto lastEventSeconds = events.getNumEvents() > 0 ? events.getEndTime() : 0.0;
    const auto tail = settings.tailSeconds.value_or (juce::jmin (processor.getTailLengthSeconds(), maxDefaultTailSeconds));
    // The small allowance keeps 0.3 s at 44.1 kHz at 13230 samples despite rounding in the sum.
    const auto totalSamples = (juce::int64) std::ceil ((lastEventSeconds + tail) * settings.sampleRate - 1.0e-6);

    AtomicFile atomic (settings.output);
    auto stream = atomic.open();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), settings.sampleRate,
                                                                          (unsigned int) settings.channels,
                                                                          settings.bits, {}, 0));
    if (writer == nullptr)
        throw UsageError { "cannot write WAV to " + settings.output.getFullPathName() };
    stream.release(); // the writer owns the stream now

    juce::AudioBuffer<float> buffer (settings.channels, settings.blockSize);
    juce::MidiBuffer midi;
    int nextEvent = 0;
    auto lastProgress = juce::Time::getMillisecondCounter();

    for (juce::int64 start = 0; start < totalSamples; start += settings.blockSize)
    {
        const auto length = (int) juce::jmin ((juce::int64) settings.blockSize, totalSamples - start);
        buffer.setSize (settings.channels, length, false, false, true);
        midi.clear();

        while (nextEvent < events.getNumEvents())
        {
            const auto& message = events.getEventPointer (nextEvent)->message;
            const auto position = (juce::int64) std::llround (message.getTimeStamp() * settings.sampleRate);
            if (position >= start + length)
                break;
            if (! message.isMetaEvent())
                midi.addEvent (message, (int) juce::jmax ((juce::int64) 0, position - start));
            ++nextEvent;
        }

        processor.processBlock (buffer, midi);

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, length))
            throw UsageError { "cannot write " + settings.output.getFullPathName() + " (disk full?)" };

        if (showProgress && juce::Time::getMillisecondCounter() - lastProgress > 250)
        {
            lastProgress = juce::Time::getMillisecondCounter();
            err << "\rrendering " << (int) (100 * (start + length) / juce::jmax ((juce::int64) 1, totalSamples)) << "%" << std::flush;
        }
    }

    if (showProgress)
        err << "\r              \r" << std::flush;

    if (! writer->flush())
        throw UsageError { "cannot write " + settings.output.getFullPathName() + " (disk full?)" };
    writer.reset();
    atomic.commit();
}
} // namespace

int runRenderCommand (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool showProgress)
{
    try
    {
        if (arguments.isEmpty())
        {
            err << usage;
            return 2;
        }

        const auto settings = parseArguments (arguments);
        if (settings.help)
        {
            out << usage;
            return 0;
        }

        MorvantisSynthAudioProcessor processor;

        if (settings.listParameters || settings.listPrograms)
        {
            if (settings.listParameters)
                listParameters (processor, out);
            if (settings.listPrograms)
                listPrograms (processor, out);
            return 0;
        }

        const auto events = settings.midiFile != juce::File() ? readMidiFile (settings.midiFile) : heldNotes (settings);

        processor.setNonRealtime (true);
        if (settings.channels == 1)
        {
            auto layout = processor.getBusesLayout();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            processor.setBusesLayout (layout);
        }

        applySettings (processor, settings);

        if (settings.saveStateFile != juce::File())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            writeBlock (settings.saveStateFile, block);
        }

        processor.setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
        processor.prepareToPlay (settings.sampleRate, settings.blockSize);
        render (processor, settings, events, err, showProgress);
        processor.releaseResources();
        return 0;
    }
    catch (const UsageError& error)
    {
        err << "morvantis-render: " << error.message << '\n';
        return 2;
    }
}

} // namespace morvantis
