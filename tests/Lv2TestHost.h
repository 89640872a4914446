#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/** A minimal LV2 host on lilv, the library most Linux hosts load LV2 plug-ins with: it
    loads one bundle folder and nothing else (not ~/.lv2, not /usr/lib/lv2), instantiates
    the plug-in with the features it asks for, feeds its MIDI input and runs it in blocks,
    exactly as a host's audio thread would. For the tests and benchmarks of the built
    plug-in, and of the one inside the Debian package.
*/
class Lv2TestHost
{
public:
    /** A MIDI message for the next run(), at a frame within the block. */
    struct MidiEvent
    {
        uint32_t frame = 0;
        uint8_t bytes[3] {};
        uint32_t size = 3;
    };

    /** Loads the bundle and instantiates the plug-in with this URI; check error() after. */
    Lv2TestHost (const std::string& bundleFolder, const std::string& pluginUri, double sampleRate, int maxBlockSize);
    ~Lv2TestHost();

    /** Why loading failed, or empty. */
    const std::string& error() const { return loadError; }

    int numAudioOutputs() const { return (int) audioOutputs.size(); }
    bool hasMidiInput() const { return midiInputPort >= 0; }

    /** Runs one block of numFrames (at most the maximum block size) with these events; the
        outputs are in output(channel). */
    void run (int numFrames, const std::vector<MidiEvent>& events = {});
    const float* output (int channel) const { return audioOutputs[(size_t) channel].data(); }

private:
    struct Implementation;
    std::unique_ptr<Implementation> implementation;
    std::string loadError;
    std::vector<std::vector<float>> audioOutputs;
    int midiInputPort = -1;
};
