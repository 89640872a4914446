#include "standalone/MidiInputPolicy.h"

namespace morvantis
{

MidiInputPolicy::MidiInputPolicy (juce::StringArray switchedOffNames) : switchedOff (std::move (switchedOffNames))
{
    switchedOff.removeEmptyStrings();
    switchedOff.removeDuplicates (false);
}

void MidiInputPolicy::update (const juce::Array<juce::MidiDeviceInfo>& present,
                              const std::function<bool (const juce::String&)>& isEnabled,
                              const std::function<bool (const juce::String&)>& enable)
{
    std::map<juce::String, bool> nowEnabled;

    for (const auto& device : present)
    {
        auto enabled = isEnabled (device.identifier);
        const auto seen = enabledAtLastLook.find (device.identifier);

        // An input present at the last look that was enabled then and is not now: the player
        // switched it off. One enabled now, whether seen before or restored from the settings,
        // is on by the player's choice.
        if (seen != enabledAtLastLook.end() && seen->second && ! enabled)
            switchedOff.addIfNotAlreadyThere (device.name);
        else if (enabled)
            switchedOff.removeString (device.name);

        if (! enabled && ! switchedOff.contains (device.name))
            enabled = enable (device.identifier);
        nowEnabled[device.identifier] = enabled;
    }

    enabledAtLastLook = std::move (nowEnabled);
}

} // namespace morvantis
