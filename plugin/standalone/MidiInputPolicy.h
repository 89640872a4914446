#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>

namespace morvantis
{

/** Which MIDI inputs the Standalone app keeps enabled: every input present, on the first run
    and whenever one is plugged in, except those the player switched off in Audio Settings.
    Those are remembered by name (a keyboard plugged in again gets a new identifier, not a new
    name), across launches and while unplugged, until the player switches them on again.

    Plain logic over device lists, for the app's timer and for tests. Message thread.
*/
class MidiInputPolicy
{
public:
    explicit MidiInputPolicy (juce::StringArray switchedOffNames = {});

    /** Looks at the inputs present now and at which are enabled: learns what the player switched
        off or on since the last look, and enables (through `enable`, which returns whether the
        input is now enabled: opening one may fail) every other input present. */
    void update (const juce::Array<juce::MidiDeviceInfo>& present,
                 const std::function<bool (const juce::String& identifier)>& isEnabled,
                 const std::function<bool (const juce::String& identifier)>& enable);

    /** The names the player switched off, to be kept with the app's settings. */
    const juce::StringArray& getSwitchedOff() const noexcept { return switchedOff; }

private:
    juce::StringArray switchedOff;
    std::map<juce::String, bool> enabledAtLastLook; // by identifier, as this policy left it
};

} // namespace morvantis
