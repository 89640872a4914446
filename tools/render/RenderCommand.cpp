/*
 * Turns a command line into an offline render of the instrument to a WAV file, or into
 * tab-separated listings of its parameters, programs or presets. runRenderCommand parses the
 * arguments into Settings, builds the processor, applies program, state, preset, MIDI map, tuning
 * and parameter sets in that fixed order, optionally saves state or a preset, then feeds the
 * events block by block through processBlock into a WAV writer. Events come either from a Standard
 * MIDI File, whose ticks TempoMap turns into seconds, or from notes held for a fixed time. Errors
 * raised as UsageError reach runRenderCommand, which prints them and returns 2, and the WAV is
 * written to a temporary that is renamed into place only once it is complete.
 */
#include "render/RenderCommand.h"

#include "core/PluginProcessor.h"
#include "core/UserFiles.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetNames.h"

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
// Cap on the tail taken from the processor when --tail is absent; render uses the smaller of the
// two.
constexpr double maxDefaultTailSeconds = 30.0;
// One day in seconds, the upper bound for --hold, --tail and --max-length.
constexpr double longestMaxLengthSeconds = 24.0 * 3600.0;

/** Seconds as people read a length: "2 h 13 min 20 s". */
juce::String describeLength (double seconds)
{
    // Non-finite or huge lengths become a phrase, so the int64 cast below never sees a value it
    // cannot hold.
    if (! std::isfinite (seconds) || seconds > 1.0e9)
        return "an endless length";
    // Fractions are dropped: 8000.7 becomes 8000, which prints as 2 h, (8000 / 60) % 60 = 13 min
    // and 8000 % 60 = 20 s.
    const auto whole = (juce::int64) seconds;
    juce::String text;
    if (whole >= 3600)
        text << whole / 3600 << " h ";
    // Minutes wrap at 60, so they show only the part under an hour; under a minute only the
    // seconds print, such as "59 s".
    if (whole >= 60)
        text << (whole / 60) % 60 << " min ";
    return text + juce::String (whole % 60) + " s";
}

/** The tempo map of a file whose times are ticks: every tempo and time-signature event
    in the order JUCE's own conversion walks them, with the running time at each, so an
    event's time in seconds is one binary search away (and the same to the last bit).
*/
class TempoMap
{
public:
    // Gathers every tempo event, then every time-signature event, across tracks in track order,
    // and stable-sorts them by tick so same-tick changes keep that order. The first state is tick
    // 0, second 0, at 0.5 s per quarter note (120 bpm). Each change adds its elapsed ticks at the
    // running rate, and only tempo events change the rate. Example: 480 ticks per quarter and a
    // tempo of 1 s per quarter at tick 960 give 960 * 0.5 / 480 = 1.0 s at the change, and 1 / 480
    // s per tick after it.
    TempoMap (const juce::MidiFile& file, int format) : timeFormat (format)
    {
        std::vector<const juce::MidiMessage*> changes;
        for (auto isChange : { &juce::MidiMessage::isTempoMetaEvent, &juce::MidiMessage::isTimeSignatureMetaEvent })
            for (int track = 0; track < file.getNumTracks(); ++track)
                for (const auto* event : *file.getTrack (track))
                    if ((event->message.*isChange)())
                        changes.push_back (&event->message);
        std::stable_sort (changes.begin(), changes.end(), [] (auto* a, auto* b) { return a->getTimeStamp() < b->getTimeStamp(); });

        // A positive time format holds ticks per quarter note in its low 15 bits.
        const auto tickLength = 1.0 / (timeFormat & 0x7fff);
        State state { 0.0, 0.0, 0.5 * tickLength };
        states.push_back (state);
        for (const auto* change : changes)
        {
            state.seconds += (change->getTimeStamp() - state.ticks) * state.secondsPerTick;
            state.ticks = change->getTimeStamp();
            if (change->isTempoMetaEvent())
                state.secondsPerTick = tickLength * change->getTempoSecondsPerQuarterNote();
            states.push_back (state);
            changeTicks.push_back (state.ticks);
        }
    }

    double secondsAt (double ticks) const
    {
        // A negative format is SMPTE: the arithmetic shift yields the negated frame rate, and the
        // low byte is ticks per frame, so 25 fps at 40 ticks divides ticks by 1000.
        if (timeFormat < 0)
            return ticks / (-(timeFormat >> 8) * (timeFormat & 0xff));

        // Changes at or after the tick do not count yet.
        const auto passed = std::lower_bound (changeTicks.begin(), changeTicks.end(), ticks) - changeTicks.begin();
        // states holds one entry more than changeTicks (the starting state), so index passed is
        // the state left by the last change strictly before the tick; passed 0 is the 120 bpm
        // start.
        const auto& state = states[(size_t) passed];
        return state.seconds + (ticks - state.ticks) * state.secondsPerTick;
    }

private:
    // The tick and running seconds at a change, and the seconds per tick in force after it.
    struct State { double ticks, seconds, secondsPerTick; };

    int timeFormat;
    std::vector<State> states;
    // Tick of each change in sorted order, searched in secondsAt; entry k belongs to states[k +
    // 1].
    std::vector<double> changeTicks;
};

// Printed to err when there are no arguments and to out for --help.
const char* const usage =
    "usage: morvantis-render --out FILE.wav [--midi FILE.mid | --notes 60,64,67 [--hold S] [--velocity V]]\n"
    "                        [--program N] [--state FILE] [--preset FILE] [--set ID=VALUE ...] [--rate 48000]\n"
    "                        [--block 512] [--channels 1|2] [--tail S] [--bits 16|24|32f] [--save-state FILE]\n"
    "                        [--save-preset FILE [--preset-name NAME] [--preset-category CATEGORY]] [--max-length S]\n"
    "                        [--midi-map FILE] [--scale FILE.scl [--keyboard-map FILE.kbm]]\n"
    "       morvantis-render --list-params\n"
    "       morvantis-render --list-programs\n"
    "       morvantis-render --list-presets\n"
    "Settings apply in the order --program, --state, --preset, --set, whatever order they are given in;\n"
    "--midi-map and --scale apply on top of them all, over any map or tuning a --state block carries\n"
    "(--keyboard-map alone maps twelve-tone equal temperament). The user's default\n"
    "MIDI map is never read.\n";

/** A user error: its text goes to stderr as it stands. */
struct UsageError
{
    juce::String message;
};

// Trims, then requires strtod to consume every remaining character, so "3x", values out of double
// range (ERANGE) and inf or nan are all rejected; the message quotes the untrimmed text.
double parseNumber (const juce::String& text, const juce::String& what)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        throw UsageError { what + " needs a number, got an empty value" };

    char* end = nullptr;
    // Cleared first so an ERANGE left over from an earlier call is not taken for this one.
    errno = 0;
    const auto value = std::strtod (trimmed.toRawUTF8(), &end);
    if (end == nullptr || *end != '\0' || errno == ERANGE || ! std::isfinite (value))
        throw UsageError { what + " needs a number, got '" + text + "'" };
    return value;
}

// Both bounds are inclusive.
double parseInRange (const juce::String& text, const juce::String& what, double minimum, double maximum)
{
    const auto value = parseNumber (text, what);
    if (value < minimum || value > maximum)
        throw UsageError { what + " must be between " + juce::String (minimum) + " and " + juce::String (maximum)
                           + ", got " + text };
    return value;
}

// The range is checked while still a double, so even INT_MIN..INT_MAX bounds make the int cast
// fit; "64.0" is accepted as 64, "3.5" rejected.
int parseInteger (const juce::String& text, const juce::String& what, int minimum, int maximum)
{
    const auto value = parseInRange (text, what, minimum, maximum);
    if (value != std::floor (value))
        throw UsageError { what + " must be a whole number, got " + text };
    return (int) value;
}

// The parsed command line. An empty juce::File means the option was not given, an empty
// tailSeconds means use the processor's tail, and bits 32 stands for "32f" float.
struct Settings
{
    juce::File output, midiFile, stateFile, saveStateFile, presetFile, savePresetFile, midiMapFile, scaleFile, keyboardMapFile;
    // presetName is filled from the --save-preset file name when left empty.
    juce::String presetName, presetCategory = "User";
    std::vector<int> notes;
    double holdSeconds = 1.0;
    int velocity = 100;
    std::optional<int> program;
    // Plain-unit values kept in the order given; applied in that order, so a later value for the
    // same ID wins.
    std::vector<std::pair<juce::String, float>> parameterSets;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    std::optional<double> tailSeconds;
    double maxLengthSeconds = defaultMaxLengthSeconds;
    int bits = 16;
    bool listParameters = false, listPrograms = false, listPresets = false, help = false;
};

// Relative names resolve against the working directory; an empty name is refused because an empty
// File here means "not given".
juce::File fileArgument (const juce::String& text)
{
    if (text.isEmpty())
        throw UsageError { "a file name is empty" };
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

// One pass over the arguments: a repeated option overwrites the earlier value, except that --notes
// appends and --set accumulates. Cross-checks between options follow the loop.
Settings parseArguments (const juce::StringArray& arguments)
{
    Settings settings;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& option = arguments[i];
        // Consumes the next argument as this option's value, even one beginning with "--".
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
        else if (option == "--preset")         settings.presetFile = fileArgument (value());
        else if (option == "--midi-map")       settings.midiMapFile = fileArgument (value());
        else if (option == "--scale")          settings.scaleFile = fileArgument (value());
        else if (option == "--keyboard-map")   settings.keyboardMapFile = fileArgument (value());
        else if (option == "--save-preset")    settings.savePresetFile = fileArgument (value());
        else if (option == "--preset-name")    settings.presetName = value();
        else if (option == "--preset-category") settings.presetCategory = value();
        else if (option == "--list-presets")   settings.listPresets = true;
        else if (option == "--hold")           settings.holdSeconds = parseInRange (value(), "--hold", 0.0, longestMaxLengthSeconds);
        else if (option == "--velocity")       settings.velocity = parseInteger (value(), "--velocity", 1, 127);
        else if (option == "--program")        settings.program = parseInteger (value(), "--program", INT_MIN, INT_MAX);
        else if (option == "--rate")           settings.sampleRate = parseInRange (value(), "--rate", 8000.0, 768000.0);
        else if (option == "--block")          settings.blockSize = parseInteger (value(), "--block", 1, 65536);
        else if (option == "--channels")       settings.channels = parseInteger (value(), "--channels", 1, 2);
        else if (option == "--tail")           settings.tailSeconds = parseInRange (value(), "--tail", 0.0, longestMaxLengthSeconds);
        else if (option == "--max-length")     settings.maxLengthSeconds = parseInRange (value(), "--max-length", 1.0, longestMaxLengthSeconds);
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
            // Catches a value that yields no tokens at all.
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
            // The ID is the trimmed text before the first "="; everything after it is the value,
            // so "a=b=c" offers "b=c" and fails as a number.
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

    // Listing and --help need no --out.
    const auto listing = settings.listParameters || settings.listPrograms || settings.listPresets || settings.help;
    if (! listing && settings.output == juce::File())
        throw UsageError { "--out FILE.wav is required" };
    if (settings.midiFile != juce::File() && ! settings.notes.empty())
        throw UsageError { "--midi and --notes cannot be used together" };
    if (settings.savePresetFile != juce::File())
    {
        if (settings.presetName.isEmpty())
            settings.presetName = settings.savePresetFile.getFileNameWithoutExtension();
        // Name and category both go through presetNames::check, whose non-empty answer is the
        // reason, shown without its trailing full stops.
        for (const auto& [text, what] : { std::pair { settings.presetName, "name" }, std::pair { settings.presetCategory, "category" } })
            if (const auto why = presetNames::check (text, what); why.isNotEmpty())
                throw UsageError { "--save-preset: " + why.trimCharactersAtEnd (".") + ": '" + text + "'" };
    }
    // --hold and --tail must each fit in --max-length, an unset tail counting as 0; a MIDI file's
    // length is checked later, in readMidiFileData.
    for (auto [option, seconds] : { std::pair { "--hold", settings.holdSeconds }, std::pair { "--tail", settings.tailSeconds.value_or (0.0) } })
        if (seconds > settings.maxLengthSeconds)
            throw UsageError { juce::String (option) + " " + juce::String (seconds) + " runs past the longest render, "
                               + describeLength (settings.maxLengthSeconds) + " (raise it with --max-length)" };

    return settings;
}

juce::MidiMessageSequence readMidiFile (const juce::File& file, double maxLengthSeconds)
{
    if (! file.existsAsFile())
        throw UsageError { "cannot read MIDI file " + file.getFullPathName() };
    // The size is checked before loading, so an oversized file is never read into memory.
    if ((size_t) file.getSize() > maxMidiFileBytes)
        throw UsageError { "MIDI file too large (" + juce::String (file.getSize()) + " bytes, at most "
                           + juce::String ((juce::int64) maxMidiFileBytes) + "): " + file.getFullPathName() };

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        throw UsageError { "cannot read MIDI file " + file.getFullPathName() };

    juce::MidiMessageSequence events;
    juce::String error;
    // Parsing errors get the path appended here.
    if (! readMidiFileData (data.getData(), data.getSize(), maxLengthSeconds, events, error))
        throw UsageError { error + ": " + file.getFullPathName() };
    return events;
}

// Every note goes on channel 1 at time 0 with the one velocity and off at holdSeconds; sorting
// puts the events in time order.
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
    // Choice is tested before int; any other parameter is reported as float.
    if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr) return "choice";
    if (dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr)    return "int";
    return "float";
}

// One tab-separated line per ranged parameter: index, ID, name, kind, range start and end, default
// in plain units, label. Others are skipped, but the index still counts them.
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

void listPresets (std::ostream& out)
{
    for (const auto& entry : PresetLibrary().scan())
        out << entry.category << '\t' << entry.name << '\t' << entry.file.getFullPathName() << '\n';
}

/** Writes a file through a sibling temporary and a rename, so a failure never leaves a partial file. */
class AtomicFile
{
public:
    // The temporary is a hidden sibling with a random hex suffix, so the rename stays in one
    // folder and two runs on the same target use different temporaries.
    explicit AtomicFile (const juce::File& target)
        : destination (target),
          temporary (target.getSiblingFile ("." + target.getFileName() + ".partial-" + juce::String::toHexString (juce::Random().nextInt64())))
    {
        if (! target.getParentDirectory().isDirectory())
            throw UsageError { "cannot write " + target.getFullPathName() + ": the folder does not exist" };
        if (target.isDirectory())
            throw UsageError { "cannot write " + target.getFullPathName() + ": it is a folder" };
    }

    // On any throw this removes the partial file; after commit the temporary has already been
    // moved away.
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
        // moveFileTo replaces an existing destination.
        if (! temporary.moveFileTo (destination))
            throw UsageError { "cannot write " + destination.getFullPathName() };
    }

private:
    juce::File destination, temporary;
};

// Checks the folder for a clearer message, then hands the write to userFiles::writeAtomically,
// whose error text is used as it stands.
void writeBlock (const juce::File& file, const juce::MemoryBlock& block)
{
    if (! file.getParentDirectory().isDirectory())
        throw UsageError { "cannot write " + file.getFullPathName() + ": the folder does not exist" };
    juce::String error;
    if (! userFiles::writeAtomically (file, block.getData(), block.getSize(), error))
        throw UsageError { error };
}

// Each step can override the ones before it: program, state, preset, MIDI map, tuning, then --set
// values. The program bound is checked here because only the processor knows how many programs it
// has.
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

    if (settings.presetFile != juce::File())
    {
        juce::String error;
        const auto preset = PresetFile::load (settings.presetFile, error);
        if (! preset)
            throw UsageError { "cannot use the preset " + error };
        processor.loadPreset (*preset);
    }

    if (settings.midiMapFile != juce::File())
    {
        juce::String error;
        // The map is validated against the parameter IDs MIDI learn offers.
        const auto map = MidiMap::load (settings.midiMapFile, processor.getMidiLearn().getParameterIds(), error);
        if (! map)
            throw UsageError { "cannot use the MIDI map " + error };
        processor.getMidiLearn().setMap (*map);
    }

    // A tuning given here replaces the one a --state block brought, whole.
    if (settings.scaleFile != juce::File() || settings.keyboardMapFile != juce::File())
    {
        juce::String error;
        // Cleared first, so a keyboard map given alone applies over no scale from the state.
        processor.setTuning (std::nullopt);
        if (settings.scaleFile != juce::File() && ! processor.loadScale (settings.scaleFile, error))
            throw UsageError { "cannot use the scale " + error };
        if (settings.keyboardMapFile != juce::File() && ! processor.loadKeyboardMap (settings.keyboardMapFile, error))
            throw UsageError { "cannot use the keyboard map " + error };
    }

    auto& state = processor.getValueTreeState();
    for (const auto& [id, value] : settings.parameterSets)
    {
        auto* parameter = state.getParameter (id);
        if (parameter == nullptr)
            throw UsageError { "unknown parameter ID '" + id + "' (see --list-params)" };
        // --set values are plain units, converted to the normalised range the parameter takes.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

// Renders last event time plus tail, rounded up to whole samples, writing each block straight to
// the WAV. The tail is --tail if given, else the processor's tail capped at 30 s.
void render (MorvantisSynthAudioProcessor& processor, const Settings& settings,
             const juce::MidiMessageSequence& events, std::ostream& err, bool showProgress)
{
    const auto lastEventSeconds = events.getNumEvents() > 0 ? events.getEndTime() : 0.0;
    const auto tail = settings.tailSeconds.value_or (juce::jmin (processor.getTailLengthSeconds(), maxDefaultTailSeconds));
    // The small allowance keeps 0.3 s at 44.1 kHz at 13230 samples despite rounding in the sum.
    const auto totalSamples = (juce::int64) std::ceil ((lastEventSeconds + tail) * settings.sampleRate - 1.0e-6);

    // The writer goes to the temporary; the output is replaced only by commit at the end.
    AtomicFile atomic (settings.output);
    auto stream = atomic.open();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), settings.sampleRate,
                                                                          (unsigned int) settings.channels,
                                                                          settings.bits, {}, 0));
    if (writer == nullptr)
        throw UsageError { "cannot write WAV to " + settings.output.getFullPathName() };
    // From here the writer deletes the stream; if creation failed, the unique_ptr still held it
    // and closed it on the throw.
    stream.release(); // the writer owns the stream now

    juce::AudioBuffer<float> buffer (settings.channels, settings.blockSize);
    juce::MidiBuffer midi;
    int nextEvent = 0;
    auto lastProgress = juce::Time::getMillisecondCounter();

    for (juce::int64 start = 0; start < totalSamples; start += settings.blockSize)
    {
        const auto length = (int) juce::jmin ((juce::int64) settings.blockSize, totalSamples - start);
        // Only the final block is shorter; avoidReallocating keeps the storage from the full-size
        // buffer.
        buffer.setSize (settings.channels, length, false, false, true);
        midi.clear();

        // Events are taken in order at their rounded sample position: at 48 kHz with 512-sample
        // blocks, 0.02 s is sample 960, offset 448 in the block starting at 512.
        while (nextEvent < events.getNumEvents())
        {
            const auto& message = events.getEventPointer (nextEvent)->message;
            const auto position = (juce::int64) std::llround (message.getTimeStamp() * settings.sampleRate);
            if (position >= start + length)
                break;
            // Meta events such as tempo changes are consumed but not sent to the processor.
            if (! message.isMetaEvent())
                midi.addEvent (message, (int) juce::jmax ((juce::int64) 0, position - start));
            ++nextEvent;
        }

        processor.processBlock (buffer, midi);

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, length))
            throw UsageError { "cannot write " + settings.output.getFullPathName() + " (disk full?)" };

        // At most one update per 250 ms, rewritten in place with a carriage return; jmax keeps the
        // divisor above zero.
        if (showProgress && juce::Time::getMillisecondCounter() - lastProgress > 250)
        {
            lastProgress = juce::Time::getMillisecondCounter();
            err << "\rrendering " << (int) (100 * (start + length) / juce::jmax ((juce::int64) 1, totalSamples)) << "%" << std::flush;
        }
    }

    // Blanks the progress line.
    if (showProgress)
        err << "\r              \r" << std::flush;

    // Flushing and destroying the writer closes the temporary before it is renamed.
    if (! writer->flush())
        throw UsageError { "cannot write " + settings.output.getFullPathName() + " (disk full?)" };
    writer.reset();
    atomic.commit();
}
} // namespace

// Validates the header, size and format, parses with JUCE, converts ticks to seconds and checks
// the length. events is filled only at the end, so on a false return it stays empty.
bool readMidiFileData (const void* data, size_t size, double maxLengthSeconds,
                       juce::MidiMessageSequence& events, juce::String& error)
{
    events.clear();
    const auto* bytes = static_cast<const juce::uint8*> (data);

    // 14 bytes is the smallest header chunk: "MThd", a 4-byte length, then format, track count and
    // division as big-endian 16-bit values.
    if (data == nullptr || size < 14 || std::memcmp (bytes, "MThd", 4) != 0)
    {
        error = "not a Standard MIDI File";
        return false;
    }
    if (size > maxMidiFileBytes)
    {
        error = "MIDI file too large (" + juce::String ((juce::int64) size) + " bytes)";
        return false;
    }

    const auto format = (bytes[8] << 8) | bytes[9];
    // Type 2 (independent sequences) is refused.
    if (format > 1)
    {
        error = "MIDI file type " + juce::String (format) + " is not supported (only types 0 and 1)";
        return false;
    }

    // Matching note-offs to note-ons costs n squared on a hostile file, and the
    // renderer plays the events in order anyway.
    juce::MemoryInputStream stream (data, size, false);
    juce::MidiFile file;
    if (! file.readFrom (stream, false) || file.getNumTracks() == 0)
    {
        error = "malformed MIDI file";
        return false;
    }

    const auto timeFormat = (int) file.getTimeFormat();
    // Division 0 is refused because TempoMap divides by it.
    if (timeFormat == 0)
    {
        error = "malformed MIDI file (no time division)";
        return false;
    }

    // One merge of all tracks, in tick order, stable so same-tick events keep their track order
    // (JUCE's merge sorts again after every track). Ticks, not seconds: two ticks the tempo makes
    // too close to tell apart in seconds still keep their order.
    std::vector<juce::MidiMessage> merged;
    for (int track = 0; track < file.getNumTracks(); ++track)
        for (const auto* event : *file.getTrack (track))
            merged.push_back (event->message);
    // stable_sort keeps the track order built above for events on the same tick.
    std::stable_sort (merged.begin(), merged.end(), [] (auto& a, auto& b) { return a.getTimeStamp() < b.getTimeStamp(); });

    const TempoMap tempo (file, timeFormat);
    auto previous = 0.0;
    for (auto& message : merged)
    {
        const auto time = tempo.secondsAt (message.getTimeStamp());
        // secondsAt can yield a negative or non-finite time from bad tempo data; either one
        // rejects the file.
        if (! std::isfinite (time) || time < 0.0)
        {
            error = "malformed MIDI file (bad event time)";
            return false;
        }
        // Where a tempo change falls between two events, rounding could put the later one a
        // hair before the earlier.
        previous = std::max (previous, time);
        message.setTimeStamp (previous);
    }

    // Times never decrease after the pass above, so the last one is the length.
    const auto length = merged.empty() ? 0.0 : merged.back().getTimeStamp();
    if (length > maxLengthSeconds)
    {
        error = "the MIDI file runs for " + describeLength (length) + ", past the longest render, "
              + describeLength (maxLengthSeconds) + " (raise it with --max-length)";
        return false;
    }

    for (auto& message : merged)
        events.addEvent (std::move (message)); // already in order: each lands at the end
    return true;
}

// Returns 0 on success and 2 for usage errors; with no arguments it prints the usage to err.
// --help is answered before the processor is built, and listing returns before any MIDI is read or
// audio rendered.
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

        MorvantisSynthAudioProcessor processor (false);

        if (settings.listParameters || settings.listPrograms || settings.listPresets)
        {
            if (settings.listParameters)
                listParameters (processor, out);
            if (settings.listPrograms)
                listPrograms (processor, out);
            if (settings.listPresets)
                listPresets (out);
            return 0;
        }

        // MIDI input is read and checked before the processor is configured.
        const auto events = settings.midiFile != juce::File() ? readMidiFile (settings.midiFile, settings.maxLengthSeconds)
                                                              : heldNotes (settings);

        processor.setNonRealtime (true);
        if (settings.channels == 1)
        {
            auto layout = processor.getBusesLayout();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            // The mono layout is set before settings are applied and before preparing.
            processor.setBusesLayout (layout);
        }

        applySettings (processor, settings);

        // State and preset are saved after every setting is applied and before the render starts.
        if (settings.saveStateFile != juce::File())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            writeBlock (settings.saveStateFile, block);
        }

        if (settings.savePresetFile != juce::File())
        {
            const auto text = PresetFile::fromState (processor.getValueTreeState(), settings.presetName, settings.presetCategory).toText();
            writeBlock (settings.savePresetFile, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        }

        // Rate and block size are given to the processor before prepareToPlay, matching what
        // render feeds it.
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
