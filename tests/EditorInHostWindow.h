#pragma once

#include "editor/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace morvantis::test
{

/** The processor's editor in a window of its own, as a host opens it; closed as a host
    closes it. For tests under the private X server. */
class EditorInHostWindow
{
public:
    explicit EditorInHostWindow (MorvantisSynthAudioProcessor& owner)
        : processor (owner), created (owner.createEditorIfNeeded())
    {
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (created.get(), true);
        window.setVisible (true);
    }

    ~EditorInHostWindow()
    {
        window.clearContentComponent();
        processor.editorBeingDeleted (created.get());
    }

    MorvantisSynthAudioProcessorEditor& editor() { return dynamic_cast<MorvantisSynthAudioProcessorEditor&> (*created); }
    juce::AudioProcessorEditor& base() { return *created; }

private:
    MorvantisSynthAudioProcessor& processor;
    juce::DocumentWindow window { "Host", juce::Colours::black, juce::DocumentWindow::closeButton };
    std::unique_ptr<juce::AudioProcessorEditor> created;
};

} // namespace morvantis::test
