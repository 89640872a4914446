// Writes a PNG of the whole editor, the 3D core included, as a musician sees it.
//   xvfb-run -a morvantis-editor-snapshot OUT.png [WIDTH HEIGHT]   (tools/snapshot-editor.sh does this)

#include "editor/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>


int main (int argc, char** argv)
{
    // Accepts only the output path, or the path with both width and height; a lone width is
    // rejected with exit status 2.
    if (argc != 2 && argc != 4)
    {
        std::cerr << "usage: morvantis-editor-snapshot OUT.png [WIDTH HEIGHT]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // Sizes go through getIntValue, so text that is not a number becomes 0; without them the
    // editor is 1120 by 720.
    const auto width = argc == 4 ? juce::String (argv[2]).getIntValue() : 1120;
    const auto height = argc == 4 ? juce::String (argv[3]).getIntValue() : 720;

    morvantis::MorvantisSynthAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& cosmic = dynamic_cast<morvantis::MorvantisSynthAudioProcessorEditor&> (*editor);

    // The window has no title bar, so the editor fills it edge to edge.
    juce::DocumentWindow window ("Morvantis Synth", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
    window.setContentNonOwned (editor.get(), true);
    editor->setSize (width, height);
    window.setVisible (true);

    // Pumps the message loop in 25 ms steps, up to 400 of them (10 s), until the core reports it
    // is ready.
    for (int i = 0; i < 400 && ! cosmic.getCore().isReady(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (25);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (800); // a few frames of turning

    if (! cosmic.getCore().isReady())
    {
        std::cerr << "morvantis-editor-snapshot: the 3D core did not render\n";
        return 1;
    }

    // The core's last frame is drawn over its own bounds in the snapshot, so the picture holds
    // what the core rendered.
    auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    {
        juce::Graphics g (snapshot);
        g.drawImage (cosmic.getCore().readLastFrame(), cosmic.getCore().getBounds().toFloat());
    }

    // The file is deleted first because a FileOutputStream on an existing file writes at its end.
    output.deleteFile();
    juce::FileOutputStream out (output);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (snapshot, out))
    {
        std::cerr << "morvantis-editor-snapshot: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    window.clearContentComponent();
    std::cout << output.getFullPathName() << " (" << width << " x " << height << ")\n";
    return 0;
}
