/*
 * Builds the synth's window, which is a painted header and seven painted panels holding knobs,
 * lists, a core view and a preset browser. The constructor creates each panel's controls in layout
 * order, wires every one to MIDI learn, and starts a timer. refreshFromProcessor() is the polling
 * pass: it lets MidiLearn apply pending news, refreshes every control and the preset browser, and
 * redraws mapping views only when MidiLearn's revision changes. resized() computes the panel
 * rectangles that paint() later draws, so it has to run before the first paint. That is why the
 * constructor calls it after every child exists.
 */
#include "editor/PluginEditor.h"

#include "presets/PresetBank.h"

namespace morvantis
{
namespace
{
const char* const title = "M O R V A N T I S   S Y N T H";
const char* const tagLine = "16 VOICES  |  SAMPLE-FREE SYNTHESIS  |  FOUNDATION 0.1";

/** A proportional share of a length: the product in single precision, truncated. */
int share (int length, float proportion)
{
    // The result is truncated, so share(646, 0.54f) = 348.
    return (int) ((float) length * proportion);
}

/** Lays the controls out as a grid of `columns` columns filling `area`. */
template <typename Controls>
void layOutGrid (Controls& controls, juce::Rectangle<int> area, int columns)
{
    const auto count = (int) controls.size();
    // This takes ceil(count / columns), and at least one row so an empty group never divides by
    // zero. For example, 8 knobs in 4 columns make 2 rows, and 5 controls in 3 columns also make
    // 2. Pixels lost to the integer division stay empty at the right and bottom.
    const auto rows = juce::jmax ((count + columns - 1) / columns, 1);
    const auto rowHeight = area.getHeight() / rows;
    const auto columnWidth = area.getWidth() / columns;

    for (int i = 0; i < count; ++i)
        controls[(size_t) i]->setBounds (area.getX() + (i % columns) * columnWidth, area.getY() + (i / columns) * rowHeight,
                                         columnWidth, rowHeight);
}
} // namespace

MorvantisSynthAudioProcessorEditor::MorvantisSynthAudioProcessorEditor (MorvantisSynthAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processorRef (owner),
      core (owner.getValueTreeState()),
      presetBrowser (owner),
      midiMenus (owner.getMidiLearn(), *this),
      tuningMenu (owner, *this)
{
    // Child components inherit this look and feel. The destructor detaches it before the member is
    // destroyed.
    setLookAndFeel (&lookAndFeel);
    setOpaque (true);
    setResizable (true, true);
    setResizeLimits (760, 520, 1680, 1080);
    // setSize lays out while the control groups are still empty. The explicit resized() at the end
    // of the constructor is the layout that places them.
    setSize (1120, 720);

    addAndMakeVisible (presetBrowser);

    midiButton.setTooltip ("MIDI controllers mapped to the controls");
    midiButton.onClick = [this]
    {
        // The menu is rebuilt on every click, so it lists the mappings as they are at that moment.
        midiMenus.listMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&midiButton));
    };
    addAndMakeVisible (midiButton);

    tuningButton.onClick = [this]
    {
        tuningMenu.menu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&tuningButton));
    };
    tuningButton.setTooltip (tuningMenu.describeCurrent());
    addAndMakeVisible (tuningButton);

    // The order of these calls within a group is the grid's row-major order. Each oscillator's
    // list must come first, because the layout reads only front().
    addChoice (osc1Choices, "osc1Wave", "Waveform");
    addControl (osc1Controls, "osc1Level", "Level");
    addControl (osc1Controls, "osc1Octave", "Octave");
    addControl (osc1Controls, "osc1Semitone", "Semitone");
    addControl (osc1Controls, "osc1Fine", "Fine");
    addControl (osc1Controls, "osc1PulseWidth", "Pulse");
    addControl (osc1Controls, "osc1Unison", "Unison");
    addControl (osc1Controls, "osc1Detune", "Detune");
    addControl (osc1Controls, "osc1Spread", "Spread");

    addChoice (osc2Choices, "osc2Wave", "Waveform");
    addControl (osc2Controls, "osc2Level", "Level");
    addControl (osc2Controls, "osc2Octave", "Octave");
    addControl (osc2Controls, "osc2Semitone", "Semitone");
    addControl (osc2Controls, "osc2Fine", "Fine");
    addControl (osc2Controls, "osc2PulseWidth", "Pulse");
    addControl (osc2Controls, "osc2Unison", "Unison");
    addControl (osc2Controls, "osc2Detune", "Detune");
    addControl (osc2Controls, "osc2Spread", "Spread");

    addChoice (subNoiseChoices, "subWave", "Sub Wave");
    addChoice (subNoiseChoices, "subOctave", "Sub Octave");
    addControl (subNoiseControls, "subLevel", "Sub");
    addControl (subNoiseControls, "noiseLevel", "Noise");
    addControl (subNoiseControls, "noiseSpread", "Noise Width");

    addChoice (filterChoices, "filterType", "Mode");
    addControl (filterControls, "filterCutoff", "Cutoff");
    addControl (filterControls, "filterResonance", "Resonance");
    addControl (filterControls, "filterDrive", "Drive");

    addControl (ampControls, "ampAttack", "Attack");
    addControl (ampControls, "ampDecay", "Decay");
    addControl (ampControls, "ampSustain", "Sustain");
    addControl (ampControls, "ampRelease", "Release");
    addControl (ampControls, "glide", "Glide");
    addControl (ampControls, "masterLevel", "Output");

    addControl (spaceControls, "reverbSize", "Size");
    addControl (spaceControls, "reverbDamping", "Damping");
    addControl (spaceControls, "reverbWidth", "Width");
    addControl (spaceControls, "reverbMix", "Mix");

    // Every list and knob gets the same menu and cancel callbacks, so each can open its own MIDI
    // menu.
    for (const auto* group : { &osc1Choices, &osc2Choices, &subNoiseChoices, &filterChoices })
        for (const auto& control : *group)
            connectToMidiLearn (*control);
    for (const auto* group : { &osc1Controls, &osc2Controls, &subNoiseControls, &filterControls, &ampControls, &spaceControls })
        for (const auto& control : *group)
            connectToMidiLearn (*control);

    addAndMakeVisible (core);
    // The stars are generated once, in 0..1 coordinates, so they scale with the window instead of
    // moving on resize.
    stars = makeStarField();
    resized();
    // From here on the timer polls the processor. The destructor stops it first.
    startTimerHz (refreshRateHz);
}

void MorvantisSynthAudioProcessorEditor::refreshFromProcessor()
{
    // Controller moves reach the parameters and the host from here, before the controls look
    // at them, and what was learned gets bound.
    auto& learn = processorRef.getMidiLearn();
    // This must come before the controls refresh, so that they see values just set by controllers.
    learn.handleAudioThreadNews();

    for (const auto* group : { &osc1Choices, &osc2Choices, &subNoiseChoices, &filterChoices })
        for (const auto& control : *group)
            control->refresh();

    for (const auto* group : { &osc1Controls, &osc2Controls, &subNoiseControls, &filterControls, &ampControls, &spaceControls })
        for (const auto& control : *group)
            control->refresh();

    // A host may change the program too, from its own program list, or restore a project.
    presetBrowser.refresh();

    midiMenus.showNews();
    // Mapping views are rebuilt only when MidiLearn's revision moves, not on every tick.
    if (learn.getRevision() != shownMidiRevision)
        showMidiMappings();

    // A restored project or another view may change the tuning too.
    if (const auto tuning = processorRef.getTuning(); tuning != shownTuning || ! tuningShown)
    {
        shownTuning = tuning;
        // tuningShown forces the first pass to set the tooltip even if the default shownTuning
        // already equals the current tuning.
        tuningShown = true;
        tuningButton.setTooltip (tuningMenu.describeCurrent());
    }
}

template <typename Control>
void MorvantisSynthAudioProcessorEditor::connectToMidiLearn (Control& control)
{
    auto& learn = processorRef.getMidiLearn();
    // The control is captured by reference. It is owned through a unique_ptr in one of this
    // editor's groups, so it lives as long as these callbacks. The parameter ID is read when the
    // menu opens.
    control.onMenuRequested = [this, &control]
    {
        midiMenus.controlMenu (control.getParameterId()).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&control));
    };
    control.onCancelLearning = [&learn] { learn.cancelLearning(); };
}

void MorvantisSynthAudioProcessorEditor::showMidiMappings()
{
    auto& learn = processorRef.getMidiLearn();
    // The revision is recorded before the views are built.
    shownMidiRevision = learn.getRevision();
    const auto learning = learn.getLearningParameter();

    // A control's view combines its mapping's description with whether its parameter is the one
    // now being learned.
    const auto viewFor = [&] (const juce::String& id) { return MidiMappingView { MidiMapMenus::describe (learn, id), id == learning }; };
    for (const auto* group : { &osc1Choices, &osc2Choices, &subNoiseChoices, &filterChoices })
        for (const auto& control : *group)
            control->showMidiMapping (viewFor (control->getParameterId()));
    for (const auto* group : { &osc1Controls, &osc2Controls, &subNoiseControls, &filterControls, &ampControls, &spaceControls })
        for (const auto& control : *group)
            control->showMidiMapping (viewFor (control->getParameterId()));
}

bool MorvantisSynthAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    auto& learn = processorRef.getMidiLearn();
    // Escape is consumed only while learning. Otherwise returning false lets the key travel on to
    // the host.
    if (key == juce::KeyPress::escapeKey && learn.getLearningParameter().isNotEmpty())
    {
        learn.cancelLearning();
        return true;
    }
    return false;
}

MorvantisSynthAudioProcessorEditor::~MorvantisSynthAudioProcessorEditor()
{
    // Stopping the timer first means no refresh runs while members are being torn down.
    stopTimer();
    setLookAndFeel (nullptr);
}

std::array<juce::Point<float>, MorvantisSynthAudioProcessorEditor::numStars> MorvantisSynthAudioProcessorEditor::makeStarField()
{
    // A fixed seed gives the same star field on every run. The multiply-add wraps modulo 2^32
    // through unsigned overflow, and the low 16 bits are scaled to 0..1 inclusive.
    std::array<juce::Point<float>, numStars> field;
    juce::uint32 state = 0x1234ABCDu;
    const auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state % 65536u) / 65535.0f;
    };

    for (auto& star : field)
    {
        star.x = next();
        star.y = next();
    }
    return field;
}

void MorvantisSynthAudioProcessorEditor::addControl (ParameterControls& group, const char* parameterId, const char* labelText)
{
    // The group owns the control, and the editor shows it as a child. The push order sets its
    // place in the grid.
    auto control = std::make_unique<ParameterControl>();
    control->bind (processorRef.getValueTreeState(), parameterId, labelText);
    addAndMakeVisible (*control);
    group.push_back (std::move (control));
}

void MorvantisSynthAudioProcessorEditor::addChoice (ChoiceControls& group, const char* parameterId, const char* labelText)
{
    auto control = std::make_unique<ChoiceControl>();
    control->bind (processorRef.getValueTreeState(), parameterId, labelText);
    addAndMakeVisible (*control);
    group.push_back (std::move (control));
}

void MorvantisSynthAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth(), height = (float) getHeight();

    g.setGradientFill ({ juce::Colour (0xff050711), 0.0f, 0.0f, juce::Colour (0xff10102a), width, height, false });
    g.fillAll();

    for (int i = 0; i < numStars; ++i)
    {
        // Alpha cycles through five steps from 0.08 to 0.22, and every eleventh star, from star 0
        // onward, gets radius 1.5 instead of 0.8.
        const auto alpha = 0.08f + 0.035f * (float) (i % 5);
        const auto radius = i % 11 == 0 ? 1.5f : 0.8f;
        const auto centre = juce::Point<float> (stars[(size_t) i].x * width, stars[(size_t) i].y * height);
        // The colour literal has no alpha byte, and withAlpha supplies the alpha.
        g.setColour (juce::Colour (0x54e5ffu).withAlpha (alpha));
        g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    }

    g.setColour (juce::Colour (0x4c54e5ff));
    // The half-pixel y keeps the 1-pixel rule on a single row. A brighter, thicker line then
    // covers the middle 40% of the width.
    g.drawLine (0.0f, 46.5f, width, 46.5f, 1.0f);
    g.setColour (juce::Colour (0x8ca47bff));
    g.drawLine (0.3f * width, 46.5f, 0.7f * width, 46.5f, 1.6f);

    g.setColour (juce::Colour (0xffdcecff));
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    // The final `true` lets the text end in an ellipsis when the window is too narrow for it.
    g.drawText (title, juce::Rectangle<int> (20, 4, getWidth() - 40, 29), juce::Justification::centred, true);

    g.setColour (juce::Colour (0xbf54e5ff));
    g.setFont (juce::Font (10.5f, juce::Font::plain));
    g.drawText (tagLine, juce::Rectangle<int> (22, 33, getWidth() - 44, 15), juce::Justification::centred, true);

    // These rectangles come from the last resized().
    paintSection (g, osc1Area, "OSCILLATOR 01");
    paintSection (g, osc2Area, "OSCILLATOR 02");
    paintSection (g, coreArea, "COSMIC CORE");
    paintSection (g, subNoiseArea, "SUB + NOISE");
    paintSection (g, filterArea, "MULTIMODE FILTER");
    paintSection (g, ampArea, "AMPLITUDE + OUTPUT");
    paintSection (g, spaceArea, "SPACE");
}

void MorvantisSynthAudioProcessorEditor::paintSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& sectionTitle) const
{
    // A panel squeezed to no width or height is not painted at all.
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;

    const auto x = (float) area.getX(), y = (float) area.getY(), w = (float) area.getWidth(), h = (float) area.getHeight();
    const auto right = x + w, bottom = y + h;

    juce::ColourGradient fill (juce::Colour (0xef071126), x, y, juce::Colour (0xef0b1024), right, bottom, false);
    fill.addColour (0.55, juce::Colour (0xef080c1c));
    g.setGradientFill (fill);
    g.fillRoundedRectangle (x, y, w, h, 7.0f);

    g.setColour (juce::Colour (0x8c54e5ff));
    // The outer outline is inset half a pixel and the inner one 3 pixels. jmax keeps their sizes
    // from going negative.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 7.0f, 1.0f);
    g.setColour (juce::Colour (0xada47bff));
    g.drawRoundedRectangle (x + 3.0f, y + 3.0f, juce::jmax (w - 6.0f, 0.0f), juce::jmax (h - 6.0f, 0.0f), 5.0f, 0.65f);

    struct Bracket { float cx, cy, dx, dy; juce::uint32 colour; };
    // Each bracket has two 17-pixel arms starting 5 pixels inside a corner, pointing inward by dx
    // and dy. The two colours alternate across the diagonals.
    const Bracket brackets[] {
        { x + 5.0f, y + 5.0f, 1.0f, 1.0f, 0xd954e5ff },
        { right - 5.0f, y + 5.0f, -1.0f, 1.0f, 0xd9a47bff },
        { x + 5.0f, bottom - 5.0f, 1.0f, -1.0f, 0xd9a47bff },
        { right - 5.0f, bottom - 5.0f, -1.0f, -1.0f, 0xd954e5ff },
    };
    for (const auto& b : brackets)
    {
        juce::Path corner;
        corner.startNewSubPath (b.cx + 17.0f * b.dx, b.cy);
        corner.lineTo (b.cx, b.cy);
        corner.lineTo (b.cx, b.cy + 17.0f * b.dy);
        g.setColour (juce::Colour (b.colour));
        g.strokePath (corner, juce::PathStrokeType (1.35f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    g.setColour (juce::Colour (0xe0dcecff));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    // The title box is inset 16 pixels on each side and is at most 20 high. jmax keeps its width
    // and height from going negative. Only the core panel's title is centred.
    g.drawText (sectionTitle,
                juce::Rectangle<int> (area.getX() + 16, area.getY() + 8, juce::jmax (area.getWidth(), 32) - 32,
                                      juce::jmin (juce::jmax (area.getHeight(), 16) - 16, 20)),
                sectionTitle == "COSMIC CORE" ? juce::Justification::centred : juce::Justification::centredLeft, true);
}

void MorvantisSynthAudioProcessorEditor::resized()
{
    // Inside a 14-pixel margin, the two buttons sit at the header's top right.
    auto area = getLocalBounds().reduced (14);
    midiButton.setBounds (area.getRight() - 58, 12, 58, 22);
    tuningButton.setBounds (midiButton.getX() - 6 - 72, 12, 72, 22);
    area.removeFromTop (46); // header, painted

    // At a width of 1120, the gap is 1120 / 150 = 7 pixels, and it is never less than 6.
    const auto gap = juce::jmax (6, getWidth() / 150);
    // At 1120×720, the area left below the header is 1092×646. The top row gets 348 pixels, and
    // the bottom row gets 646 − 348 − 7 = 291.
    auto top = area.removeFromTop (share (area.getHeight(), 0.54f));
    area.removeFromTop (gap);
    auto bottom = area;

    // At 1092 wide, oscillator 1 takes 393 pixels. Of the 692 left after the gap, oscillator 2
    // takes 387, and the core panel gets the remaining 298.
    osc1Area = top.removeFromLeft (share (top.getWidth(), 0.36f));
    top.removeFromLeft (gap);
    osc2Area = top.removeFromRight (share (top.getWidth(), 0.56f));
    top.removeFromRight (gap);
    coreArea = top;

    auto coreView = coreArea.reduced (10, 8);
    // 29 pixels are left for the panel's title and 23 for the preset strip below.
    coreView.removeFromTop (29);
    coreView.removeFromBottom (23);
    core.setBounds (coreView);

    auto presetArea = coreArea.reduced (12, 0);
    presetArea.removeFromBottom (8);
    // The preset browser is a 17-pixel strip, 8 pixels above the panel's bottom edge.
    presetBrowser.setBounds (presetArea.removeFromBottom (17));

    // Each share is taken from what remains after the previous panel. At 1092 wide this gives 316,
    // 246, 309 and 200 pixels.
    subNoiseArea = bottom.removeFromLeft (share (bottom.getWidth(), 0.29f));
    bottom.removeFromLeft (gap);
    filterArea = bottom.removeFromLeft (share (bottom.getWidth(), 0.32f));
    bottom.removeFromLeft (gap);
    ampArea = bottom.removeFromLeft (share (bottom.getWidth(), 0.6f));
    bottom.removeFromLeft (gap);
    spaceArea = bottom;

    const auto layOutOscillator = [] (juce::Rectangle<int> panel, ChoiceControls& choices, ParameterControls& knobs)
    {
        auto inner = panel.reduced (10);
        inner.removeFromTop (20);
        if (! choices.empty())
            choices.front()->setBounds (inner.removeFromTop (45));
        inner.removeFromTop (2);
        // Each oscillator panel has a 20-pixel title strip, a 45-pixel waveform list and a 2-pixel
        // gap, then its knobs in four columns (eight knobs make two rows).
        layOutGrid (knobs, inner, 4);
    };
    layOutOscillator (osc1Area, osc1Choices, osc1Controls);
    layOutOscillator (osc2Area, osc2Choices, osc2Controls);

    auto subNoise = subNoiseArea.reduced (10);
    subNoise.removeFromTop (22);
    auto listStrip = subNoise.removeFromTop (45);
    for (auto& choice : subNoiseChoices)
        choice->setBounds (listStrip.removeFromLeft (subNoise.getWidth() / 2).reduced (2, 0));
    layOutGrid (subNoiseControls, subNoise, 3);

    auto filter = filterArea.reduced (10);
    filter.removeFromTop (22);
    if (! filterChoices.empty())
        filterChoices.front()->setBounds (filter.removeFromTop (45));
    // The filter list spans the panel, and its three knobs fill one row of three.
    layOutGrid (filterControls, filter, 3);

    auto amp = ampArea.reduced (10);
    amp.removeFromTop (22);
    // The six amplitude knobs form two rows of three.
    layOutGrid (ampControls, amp, 3);

    auto space = spaceArea.reduced (10);
    space.removeFromTop (22);
    // The four space knobs form a 2×2 grid.
    layOutGrid (spaceControls, space, 2);
}

} // namespace morvantis
