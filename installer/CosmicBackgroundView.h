#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvantis
{

/** The installer window's background: a deep-space gradient, a thin glowing border,
    eight stars and one violet orbit. Repainted in full every time; no state.
*/
class CosmicBackgroundView : public juce::Component
{
public:
    /** Height of the installer's content area, in which the star positions are given. */
    static constexpr int designHeight = 430;

    void paint (juce::Graphics& g) override;
};

} // namespace morvantis
