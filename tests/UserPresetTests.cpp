// The player's own presets: the file format, loading with a state restore's checks, the folder
// they live in, and the loaded sound's name travelling with a project.

#include "TestHelpers.h"
#include "fuzz/PresetFileCheck.h"
#include "fuzz/SeedReplay.h"

#include "core/UserFiles.h"
#include "presets/PresetBank.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetNames.h"
#include "presets/StateSerializer.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace morvantis::test
{
namespace
{
/** A presets folder of the test's own, gone afterwards. */
struct ScratchPresets
{
    juce::TemporaryFile root;
    ScratchPresets() { root.getFile().createDirectory(); }
    ~ScratchPresets() { root.getFile().deleteRecursively(); }
    juce::File folder() const { return root.getFile().getChildFile ("presets"); }
    PresetLibrary library() const { return PresetLibrary (folder()); }

    /** Every file below the scratch root, as paths relative to it. */
    juce::StringArray everything() const
    {
        juce::StringArray paths;
        for (const auto& entry : juce::RangedDirectoryIterator (root.getFile(), true, "*", juce::File::findFilesAndDirectories))
            paths.add (entry.getFile().getRelativePathFrom (root.getFile()));
        paths.sort (false);
        return paths;
    }
};

juce::AudioBuffer<float> renderChord (MorvantisSynthAudioProcessor& source)
{
    ProcessorHarness harness (48000.0, 256);
    juce::MemoryBlock block;
    source.getStateInformation (block);
    harness.processor.restoreState (block.getData(), (int) block.getSize());
    harness.prepareAgain();
    return harness.render (12000, { noteOn (0, 48), noteOn (0, 60), noteOn (0, 67), noteOff (8000, 48), noteOff (8000, 60), noteOff (8000, 67) });
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

std::unique_ptr<juce::XmlElement> savedBlockXml (MorvantisSynthAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

/** Counts the changes each parameter goes through. */
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    explicit ChangeCounter (MorvantisSynthAudioProcessor& p) : processor (p), counts ((size_t) p.getParameters().size())
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~ChangeCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    void parameterValueChanged (int index, float) override { ++counts[(size_t) index]; }
    void parameterGestureChanged (int, bool) override {}

    MorvantisSynthAudioProcessor& processor;
    std::vector<int> counts;
};
} // namespace

// Saving a factory program as a preset file and loading that file sounds exactly like choosing
// the program: for all 114.
TEST (UserPresets, EveryFactoryProgramRoundTripsBitForBit)
{
    for (int program = 0; program < PresetBank::size(); ++program)
    {
        SCOPED_TRACE (PresetBank::name (program));
        MorvantisSynthAudioProcessor chosen;
        chosen.setCurrentProgram (program);

        juce::String error;
        const auto text = PresetFile::fromState (chosen.getValueTreeState(), "Copy", "Test").toText();
        const auto preset = PresetFile::parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), error);
        ASSERT_TRUE (preset.has_value()) << error;

        MorvantisSynthAudioProcessor loaded;
        setRawParameter (loaded.getValueTreeState(), "filterCutoff", 333.0f); // somewhere else first
        loaded.loadPreset (*preset);
        ASSERT_EQ (rawValues (loaded), rawValues (chosen));
        EXPECT_TRUE (sameSamples (renderChord (loaded), renderChord (chosen)));
    }
}

// The file: its root attributes, and inside exactly the state block's PARAM elements (ids,
// values as written, order) under a MORVANTIS_STATE element with its version; nothing else.
TEST (UserPresets, TheFileHoldsTheStateBlocksParameterElement)
{
    MorvantisSynthAudioProcessor processor;
    processor.setCurrentProgram (23);
    setRawParameter (processor.getValueTreeState(), "reverbMix", 0.4f);

    auto preset = PresetFile::fromState (processor.getValueTreeState(), "Gravity Edit", "Bass");
    preset.author = "A. Player";
    const auto xml = juce::parseXML (preset.toText());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (preset.toText().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ (xml->getTagName(), "MorvantisPreset");
    EXPECT_EQ (xml->getStringAttribute ("formatVersion"), "1");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Gravity Edit");
    EXPECT_EQ (xml->getStringAttribute ("category"), "Bass");
    EXPECT_EQ (xml->getStringAttribute ("author"), "A. Player");
    EXPECT_FALSE (xml->hasAttribute ("comment"));
    ASSERT_EQ (xml->getNumChildElements(), 1);

    const auto* inside = xml->getFirstChildElement();
    const auto block = savedBlockXml (processor);
    EXPECT_EQ (inside->getTagName(), "MORVANTIS_STATE");
    EXPECT_EQ (inside->getStringAttribute ("formatVersion"), "1");
    EXPECT_EQ (inside->getNumAttributes(), 1) << "the block's other root attributes (the preset's name) stay out";
    ASSERT_EQ (inside->getNumChildElements(), block->getNumChildElements());
    for (int i = 0; i < block->getNumChildElements(); ++i)
        EXPECT_TRUE (inside->getChildElement (i)->isEquivalentTo (block->getChildElement (i), false)) << i;
}

// Loading touches the 37 parameters only, each once, and a parameter the file lacks gets its
// default, as a program sets it; values out of range are clamped as a restore clamps them.
TEST (UserPresets, LoadingSetsEachParameterOnceWithTheRestoresChecks)
{
    const juce::String text = "<MorvantisPreset formatVersion=\"1\" name=\"Odd\" category=\"X\">"
                              "<MORVANTIS_STATE><PARAM id=\"filterCutoff\" value=\"50000\"/><PARAM id=\"ampAttack\" value=\"-4\"/>"
                              "<PARAM id=\"osc1Unison\" value=\"nan\"/><PARAM id=\"nothing\" value=\"3\"/></MORVANTIS_STATE></MorvantisPreset>";
    juce::String error;
    const auto preset = PresetFile::parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), error);
    ASSERT_TRUE (preset.has_value()) << error;

    MorvantisSynthAudioProcessor processor;
    processor.setCurrentProgram (40);
    ChangeCounter changes (processor);
    processor.loadPreset (*preset);

    for (const auto count : changes.counts)
        EXPECT_LE (count, 1);
    auto& state = processor.getValueTreeState();
    EXPECT_EQ (state.getRawParameterValue ("filterCutoff")->load(), 20000.0f);
    EXPECT_EQ (state.getRawParameterValue ("ampAttack")->load(), 0.001f);
    for (const auto* id : { "osc1Unison", "glide", "masterLevel", "reverbMix" })
    {
        auto* parameter = state.getParameter (id);
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
    }
    EXPECT_EQ (processor.getCurrentProgram(), 40) << "the host's program list is not a preset's to change";
    EXPECT_EQ (processor.getLoadedSound().name, "Odd");
}

// Whatever a file holds that is not a preset is refused with a reason naming the file, and the
// sound stays as it was.
TEST (UserPresets, BadFilesAreRefusedWithAReason)
{
    ScratchPresets scratch;
    MorvantisSynthAudioProcessor good;
    const auto goodText = PresetFile::fromState (good.getValueTreeState(), "Good", "Test").toText();
    juce::MemoryBlock framedState;
    good.getStateInformation (framedState);

    juce::MemoryBlock randomBytes (4096);
    juce::Random (7).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());
    juce::MemoryBlock huge (PresetFile::maxBytes + 1, true);

    struct Case
    {
        const char* what;
        juce::MemoryBlock contents;
        const char* reason;
    };
    const auto text = [] (const juce::String& t) { return juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8()); };
    const Case cases[] {
        { "empty", {}, "empty" },
        { "random bytes", randomBytes, "not a preset file" },
        { "another root element", text ("<MorvantisEditor reduceMotion=\"1\"/>"), "root element is MorvantisEditor" },
        { "another plug-in's state", text ("<PLUGIN_STATE><PARAM id=\"cutoff\" value=\"1\"/></PLUGIN_STATE>"), "not a preset file" },
        { "a state block, not a preset", framedState, "not a preset file" },
        { "no sound inside", text ("<MorvantisPreset formatVersion=\"1\" name=\"Empty\"/>"), "holds no sound" },
        { "two sounds inside", text ("<MorvantisPreset><MORVANTIS_STATE/><MORVANTIS_STATE/></MorvantisPreset>"), "more than one" },
        { "cut off halfway", text (goodText.substring (0, goodText.length() / 2)), "not a preset file" },
        { "over 1 MB", huge, "larger than" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = scratch.folder().getChildFile ("bad.mvpreset");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        ASSERT_TRUE (file.create());
        ASSERT_TRUE (c.contents.isEmpty() || file.replaceWithData (c.contents.getData(), c.contents.getSize()));

        juce::String error;
        EXPECT_FALSE (PresetFile::load (file, error).has_value());
        EXPECT_TRUE (error.contains (c.reason)) << error;
        EXPECT_TRUE (error.contains (file.getFullPathName())) << error;
        EXPECT_EQ (error.indexOfChar ('\n'), -1) << "one line";
    }

    // A file that cannot be read at all: a folder where the file should be, and (where the
    // tests do not run as root, who reads everything) a file without read permission.
    juce::String error;
    const auto folderInstead = scratch.folder().getChildFile ("folder.mvpreset");
    folderInstead.createDirectory();
    EXPECT_FALSE (PresetFile::load (folderInstead, error).has_value());
    EXPECT_TRUE (error.contains (folderInstead.getFullPathName())) << error;
    if (geteuid() != 0)
    {
        const auto locked = scratch.folder().getChildFile ("locked.mvpreset");
        locked.replaceWithText (goodText);
        locked.setReadOnly (true);
        chmod (locked.getFullPathName().toRawUTF8(), 0);
        EXPECT_FALSE (PresetFile::load (locked, error).has_value());
        EXPECT_TRUE (error.contains (locked.getFullPathName())) << error;
    }

    // A preset's name is only text to show: control characters go, and a file without one is
    // named after itself.
    const auto unnamed = scratch.folder().getChildFile ("Found Sound.mvpreset");
    unnamed.replaceWithText ("<MorvantisPreset name=\"\"><MORVANTIS_STATE/></MorvantisPreset>");
    EXPECT_EQ (PresetFile::load (unnamed, error)->name, "Found Sound");
    const juce::String odd = "<MorvantisPreset name=\"Bell&#9;Tone&#10;\"><MORVANTIS_STATE/></MorvantisPreset>";
    EXPECT_EQ (PresetFile::parse (odd.toRawUTF8(), odd.getNumBytesAsUTF8(), error)->name, "BellTone");
}

// Names and categories that are not one plain file or folder name are refused with a message;
// nothing is ever written outside the presets folder.
TEST (UserPresets, UnsafeNamesNeverWriteOutsideTheFolder)
{
    ScratchPresets scratch;
    MorvantisSynthAudioProcessor processor;
    const auto library = scratch.library();

    struct Case
    {
        juce::String name, category;
        const char* says;
    };
    const Case cases[] {
        { "../escape", "User", "may not hold /" },
        { "..", "User", "may not hold \"..\"" },
        { "a..b", "User", "may not hold \"..\"" },
        { "fine", "../..", "may not hold /" },
        { "fine", "..", "may not hold \"..\"" },
        { "back\\slash", "User", "may not hold /" },
        { "", "User", "empty" },
        { "   ", "User", "empty" },
        { "fine", "", "empty" },
        { ".hidden", "User", "start with a dot" },
        { "tab\tname", "User", "control character" },
        { "nul" + juce::String::charToString (0x7f), "User", "control character" },
        { juce::String::repeatedString ("x", 65), "User", "longer than 64" },
        { "/etc/passwd", "User", "may not hold /" },
        { " padded ", "User", "space" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("name '" + c.name + "', category '" + c.category + "'");
        juce::String error;
        EXPECT_EQ (library.save (PresetFile::fromState (processor.getValueTreeState(), c.name, c.category), false, error),
                   PresetLibrary::Result::failed);
        EXPECT_TRUE (error.contains (c.says)) << error;
    }
    EXPECT_TRUE (scratch.everything().isEmpty()) << scratch.everything().joinIntoString (", ");

    // A name of 64 characters, and one with spaces, dots and letters of any script, are fine.
    for (const auto& name : { juce::String::repeatedString ("y", 64), juce::String ("Warm Pad v1.2"),
                              juce::String (juce::CharPointer_UTF8 ("\xc3\x89toile \xe6\x98\x9f")) })
    {
        juce::String error;
        EXPECT_EQ (library.save (PresetFile::fromState (processor.getValueTreeState(), name, "Pads"), false, error),
                   PresetLibrary::Result::done) << error;
    }
    for (const auto& path : scratch.everything())
        EXPECT_TRUE (path.startsWith ("presets")) << path;
}

// The folder as the browser sees it: categories, names, order, a file put there by hand, a
// file that cannot be read, replacing only when asked, renaming, deleting and importing.
TEST (UserPresets, TheLibrarySavesListsRenamesDeletesAndImports)
{
    ScratchPresets scratch;
    const auto library = scratch.library();
    EXPECT_TRUE (library.scan().empty()) << "no folder yet";

    MorvantisSynthAudioProcessor processor;
    juce::String error;
    for (auto [name, category] : { std::pair { "zeta", "Pads" }, { "Alpha", "Pads" }, { "beta", "Bass" }, { "Gamma", "Pads" } })
        ASSERT_EQ (library.save (PresetFile::fromState (processor.getValueTreeState(), name, category), false, error),
                   PresetLibrary::Result::done) << error;
    EXPECT_TRUE (scratch.folder().getChildFile ("Pads/Alpha.mvpreset").existsAsFile()) << "folders are made on the first save";

    // By hand: a good file, a broken one and one of another kind.
    PresetFile::fromState (processor.getValueTreeState(), "Hand Made", "Leads").save (scratch.folder().getChildFile ("Leads/hand.mvpreset"), error);
    scratch.folder().getChildFile ("Leads/broken.mvpreset").replaceWithText ("<MorvantisPreset");
    scratch.folder().getChildFile ("Leads/notes.txt").replaceWithText ("not a preset");

    const auto listed = [&]
    {
        juce::StringArray texts;
        for (const auto& entry : library.scan())
            texts.add (entry.category + "/" + entry.name);
        return texts;
    };
    EXPECT_EQ (listed().joinIntoString (", "), "Bass/beta, Leads/Hand Made, Pads/Alpha, Pads/Gamma, Pads/zeta");
    EXPECT_EQ (library.categories().joinIntoString (", "), "Bass, Leads, Pads");

    // An existing file is replaced only when asked, and then whole.
    setRawParameter (processor.getValueTreeState(), "filterCutoff", 1234.0f);
    const auto changed = PresetFile::fromState (processor.getValueTreeState(), "Alpha", "Pads");
    EXPECT_EQ (library.save (changed, false, error), PresetLibrary::Result::exists);
    EXPECT_TRUE (error.contains ("already")) << error;
    EXPECT_FALSE (scratch.folder().getChildFile ("Pads/Alpha.mvpreset").loadFileAsString().contains ("1234"));
    EXPECT_EQ (library.save (changed, true, error), PresetLibrary::Result::done);
    EXPECT_TRUE (scratch.folder().getChildFile ("Pads/Alpha.mvpreset").loadFileAsString().contains ("1234"));

    // Rename: a new file under the new name, the name inside it changed, the old file gone; not
    // onto another preset, and not to an unsafe name.
    const auto entryNamed = [&] (const juce::String& name)
    {
        for (const auto& entry : library.scan())
            if (entry.name == name)
                return entry;
        ADD_FAILURE() << "no preset named " << name;
        return PresetLibrary::Entry {};
    };
    EXPECT_EQ (library.rename (entryNamed ("Gamma"), "Zeta", error), PresetLibrary::Result::done) << error;
    EXPECT_EQ (library.rename (entryNamed ("Zeta"), "Alpha", error), PresetLibrary::Result::exists);
    EXPECT_EQ (library.rename (entryNamed ("Zeta"), "../Zeta", error), PresetLibrary::Result::failed);
    EXPECT_FALSE (scratch.folder().getChildFile ("Pads/Gamma.mvpreset").exists());
    EXPECT_EQ (PresetFile::load (scratch.folder().getChildFile ("Pads/Zeta.mvpreset"), error)->name, "Zeta");

    // Delete.
    EXPECT_TRUE (library.remove (entryNamed ("beta"), error)) << error;
    EXPECT_FALSE (library.remove ({ "passwd", "x", juce::File ("/etc/passwd") }, error));
    EXPECT_EQ (listed().joinIntoString (", "), "Leads/Hand Made, Pads/Alpha, Pads/Zeta, Pads/zeta");

    // Import: a friend's file lands under its own category and name; a file with unusable ones
    // gets usable ones; a bad file is refused.
    juce::TemporaryFile shared (".mvpreset"), odd (".mvpreset"), bad (".mvpreset");
    PresetFile::fromState (processor.getValueTreeState(), "Gift", "Friends").save (shared.getFile(), error);
    PresetFile::fromState (processor.getValueTreeState(), "../../evil", "..").save (odd.getFile(), error);
    bad.getFile().replaceWithText ("nonsense");
    EXPECT_EQ (library.import (shared.getFile(), false, error), PresetLibrary::Result::done) << error;
    EXPECT_EQ (library.import (odd.getFile(), false, error), PresetLibrary::Result::done) << error;
    EXPECT_EQ (library.import (bad.getFile(), false, error), PresetLibrary::Result::failed);
    EXPECT_TRUE (scratch.folder().getChildFile ("Friends/Gift.mvpreset").existsAsFile());
    EXPECT_EQ (library.categories().joinIntoString (", "), "Friends, Imported, Leads, Pads");
    for (const auto& path : scratch.everything())
        EXPECT_TRUE (path.startsWith ("presets")) << path;
}

// A save that fails halfway (the disk full) leaves the old file whole, and no temporary file.
TEST (UserPresets, AFailedSaveLeavesTheOldFileIntact)
{
    ScratchPresets scratch;
    const auto library = scratch.library();
    MorvantisSynthAudioProcessor processor;
    juce::String error;
    auto preset = PresetFile::fromState (processor.getValueTreeState(), "Keep", "Safe");
    ASSERT_EQ (library.save (preset, false, error), PresetLibrary::Result::done);
    const auto file = scratch.folder().getChildFile ("Safe/Keep.mvpreset");
    const auto before = file.loadFileAsString();

    preset.comment = juce::String::repeatedString ("a long comment ", 2000);
    {
        rlimit previous {};
        getrlimit (RLIMIT_FSIZE, &previous);
        const auto handler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = 2048;
        setrlimit (RLIMIT_FSIZE, &limit);
        EXPECT_EQ (library.save (preset, true, error), PresetLibrary::Result::failed);
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, handler);
    }
    EXPECT_FALSE (error.isEmpty());
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (scratch.everything().joinIntoString (", "), "presets, presets/Safe, presets/Safe/Keep.mvpreset");
}

// What was loaded, and whether it has been changed since, travels with a project; a block that
// carries neither (a fresh instance, an earlier build) restores to no name and saves as before.
TEST (UserPresets, TheLoadedSoundsNameAndEditedMarkTravelWithTheState)
{
    MorvantisSynthAudioProcessor fresh;
    EXPECT_EQ (fresh.getLoadedSound().name, "");
    const auto freshXml = savedBlockXml (fresh);
    EXPECT_FALSE (freshXml->hasAttribute ("presetName"));

    MorvantisSynthAudioProcessor processor;
    processor.setCurrentProgram (23);
    EXPECT_EQ (processor.getLoadedSound().name, "24 Gravity Well");
    EXPECT_FALSE (processor.getLoadedSound().edited);
    auto xml = savedBlockXml (processor);
    EXPECT_EQ (xml->getAttributeName (0), "formatVersion");
    EXPECT_EQ (xml->getAttributeName (1), "presetName");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "24 Gravity Well");
    EXPECT_FALSE (xml->hasAttribute ("presetEdited"));

    // Moved and moved back: the mark follows the sound, not the history.
    setRawParameter (processor.getValueTreeState(), "filterResonance", 0.9f);
    EXPECT_TRUE (processor.getLoadedSound().edited);
    xml = savedBlockXml (processor);
    EXPECT_EQ (xml->getStringAttribute ("presetEdited"), "1");

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    MorvantisSynthAudioProcessor reopened;
    ASSERT_TRUE (reopened.restoreState (block.getData(), (int) block.getSize()));
    EXPECT_EQ (reopened.getLoadedSound().name, "24 Gravity Well");
    EXPECT_TRUE (reopened.getLoadedSound().edited);
    EXPECT_FALSE (reopened.getValueTreeState().state.hasProperty ("presetName")) << "the live tree carries none of it";
    EXPECT_EQ (reopened.getCurrentProgram(), 0) << "the program index keeps its meaning";

    // A block from before: no name, and the old one is not left standing.
    juce::MemoryBlock older;
    fresh.getStateInformation (older);
    ASSERT_TRUE (reopened.restoreState (older.getData(), (int) older.getSize()));
    EXPECT_EQ (reopened.getLoadedSound().name, "");
    juce::MemoryBlock again;
    reopened.getStateInformation (again);
    EXPECT_TRUE (again == older);

    // A user preset's name; a name with control characters or far too long is cut to size.
    juce::String error;
    const juce::String text = "<MorvantisPreset name=\"Mine\"><MORVANTIS_STATE/></MorvantisPreset>";
    reopened.loadPreset (*PresetFile::parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), error));
    EXPECT_EQ (reopened.getLoadedSound().name, "Mine");
    const auto hostile = "<MORVANTIS_STATE presetName=\"" + juce::String::repeatedString ("n", 5000) + "&#10;\"/>";
    juce::MemoryBlock hostileBlock;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (hostile), hostileBlock);
    ASSERT_TRUE (reopened.restoreState (hostileBlock.getData(), (int) hostileBlock.getSize()));
    EXPECT_EQ (reopened.getLoadedSound().name.length(), StateExtras::maxNameLength);
}

// The preset fuzzer's seeds and past findings, held to the fuzzer's own rules.
TEST (UserPresets, EverySeedAndFindingOfTheFuzzerLoadsAsExpected)
{
    const std::map<juce::String, bool> accepted {
        { "default.mvpreset", true }, { "gravity-well.mvpreset", true }, { "odd-values.mvpreset", true },
        { "no-sound.mvpreset", false }, { "two-sounds.mvpreset", false }, { "cut-off.mvpreset", false },
        // A name cut to 64 characters just after a space: shown without it, as saved again.
        { "finding-cut-on-a-space.mvpreset", true },
    };
    MorvantisSynthAudioProcessor processor;
    fuzz::replaySeeds ("preset", accepted, [&] (const uint8_t* data, size_t size) { return fuzz::loadAndCheck (processor, data, size); });
}

} // namespace morvantis::test
