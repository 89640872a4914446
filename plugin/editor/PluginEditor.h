#pragma once

#include "core/PluginProcessor.h"
#include "editor/CosmicLookAndFeel.h"
#include "editor/GlbCosmicCore.h"
#include "editor/MidiMapMenus.h"
#include "editor/ParameterControl.h"
#include "editor/PresetBrowser.h"
#include "editor/TuningMenu.h"

#include <array>
#include <memory>
#include <vector>

namespace morvantis
{

/** The plug-in window: seven panels of labelled controls on a star field, the 3D core
    and the preset browser under it. Resizable between 760 x 520 and 1680 x 1080.

    Message thread only. It listens to nothing: a parameter changed on the audio
    thread must not run, lock or allocate anything of the editor's, so a timer reads
    the parameters and the current program instead, and the controls and the program
    list follow within a frame. The core animates itself on its GL thread.
*/
class MorvantisSynthAudioProcessorEditor : public juce::AudioProcessorEditor,
                                           private juce::Timer
{
public:
    explicit MorvantisSynthAudioProcessorEditor (MorvantisSynthAudioProcessor&);
    ~MorvantisSynthAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    /** Brings every control and the program list up to date with the processor (the timer's work). */
    void refreshFromProcessor();

    /** Times a second the editor looks at the parameters. */
    static constexpr int refreshRateHz = 30;

    static constexpr int numStars = 72;

    /** The star field as fractions of the window's width and height, the same every time. */
    static std::array<juce::Point<float>, numStars> makeStarField();

    // For the layout's users and tests.
    juce::Rectangle<int> getOsc1Area() const noexcept { return osc1Area; }
    juce::Rectangle<int> getOsc2Area() const noexcept { return osc2Area; }
    juce::Rectangle<int> getCoreArea() const noexcept { return coreArea; }
    juce::Rectangle<int> getSubNoiseArea() const noexcept { return subNoiseArea; }
    juce::Rectangle<int> getFilterArea() const noexcept { return filterArea; }
    juce::Rectangle<int> getAmpArea() const noexcept { return ampArea; }
    juce::Rectangle<int> getSpaceArea() const noexcept { return spaceArea; }
    GlbCosmicCore& getCore() noexcept { return core; }
    juce::ComboBox& getPresetBox() noexcept { return presetBrowser.list; }
    PresetBrowser& getPresetBrowser() noexcept { return presetBrowser; }
    CosmicLookAndFeel& getCosmicLookAndFeel() noexcept { return lookAndFeel; }
    juce::TextButton& getMidiButton() noexcept { return midiButton; }
    juce::TextButton& getTuningButton() noexcept { return tuningButton; }
    TuningMenu& getTuningMenu() noexcept { return tuningMenu; }
    MidiMapMenus& getMidiMapMenus() noexcept { return midiMenus; }
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }

    using ParameterControls = std::vector<std::unique_ptr<ParameterControl>>;
    using ChoiceControls = std::vector<std::unique_ptr<ChoiceControl>>;

    const ChoiceControls& getOsc1Choices() const noexcept { return osc1Choices; }
    const ParameterControls& getOsc1Controls() const noexcept { return osc1Controls; }
    const ChoiceControls& getOsc2Choices() const noexcept { return osc2Choices; }
    const ParameterControls& getOsc2Controls() const noexcept { return osc2Controls; }
    const ChoiceControls& getSubNoiseChoices() const noexcept { return subNoiseChoices; }
    const ParameterControls& getSubNoiseControls() const noexcept { return subNoiseControls; }
    const ChoiceControls& getFilterChoices() const noexcept { return filterChoices; }
    const ParameterControls& getFilterControls() const noexcept { return filterControls; }
    const ParameterControls& getAmpControls() const noexcept { return ampControls; }
    const ParameterControls& getSpaceControls() const noexcept { return spaceControls; }

private:
    void timerCallback() override { refreshFromProcessor(); }
    void addControl (ParameterControls& group, const char* parameterId, const char* labelText);
    void addChoice (ChoiceControls& group, const char* parameterId, const char* labelText);
    void paintSection (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title) const;
    template <typename Control>
    void connectToMidiLearn (Control& control);
    void showMidiMappings();

    MorvantisSynthAudioProcessor& processorRef;
    CosmicLookAndFeel lookAndFeel; // before every control, so it outlives them
    GlbCosmicCore core;
    PresetBrowser presetBrowser;
    juce::TooltipWindow tooltipWindow { this, 500 };
    MidiMapMenus midiMenus;
    juce::TextButton midiButton { "MIDI" };
    int shownMidiRevision = -1;
    TuningMenu tuningMenu;
    juce::TextButton tuningButton { "Tuning" };
    std::shared_ptr<const Tuning> shownTuning;
    bool tuningShown = false;

    ChoiceControls osc1Choices;
    ParameterControls osc1Controls;
    ChoiceControls osc2Choices;
    ParameterControls osc2Controls;
    ChoiceControls subNoiseChoices;
    ParameterControls subNoiseControls;
    ChoiceControls filterChoices;
    ParameterControls filterControls;
    ParameterControls ampControls;
    ParameterControls spaceControls;

    juce::Rectangle<int> osc1Area, osc2Area, coreArea, subNoiseArea, filterArea, ampArea, spaceArea;
    std::array<juce::Point<float>, numStars> stars {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvantisSynthAudioProcessorEditor)
};

} // namespace morvantis
