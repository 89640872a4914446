#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The player's own folders (presets, settings) are a scratch folder of this run's: no test
    // reads or writes the real ones.
    const auto scratch = juce::File::createTempFile ("-morvantis-user");
    scratch.getChildFile ("data").createDirectory();
    scratch.getChildFile ("config").createDirectory();
    setenv ("XDG_DATA_HOME", scratch.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", scratch.getChildFile ("config").getFullPathName().toRawUTF8(), 1);

    // The parameter state and the plug-in wrappers expect a message manager.
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    scratch.deleteRecursively();
    return result;
}
