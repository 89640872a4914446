/*
 * Builds the factory programs and their names from two sources: a table of 32 hand-set programs,
 * and a formula that works out every later program from its index alone. Applying any program goes
 * through a ProgramValues scratch copy. The copy starts from every parameter's default, then takes
 * raw values from a stored list or from setDerived, and only after that pushes all of them to the
 * host in one pass. Names come from the stored table for 0..31, from a fixed list for 32..63, and
 * from two word lists combined for 64 and up. Every public entry point clamps its index first, so
 * no lookup can run past the end of its table.
 */
#include "presets/PresetBank.h"

#include <array>
#include <limits>
#include <string_view>
#include <utility>
#include <cmath>
#include <vector>

namespace morvantis
{
namespace
{
// A stored program holds the display name that name() returns as-is, plus the raw settings it
// changes; parameters it does not list keep their defaults.
struct Preset
{
    using Entry = PresetBank::Entry;

    const char* name;
    // Each entry only overwrites one slot in ProgramValues, so the order matters only when an ID
    // repeats, and then the later entry wins.
    std::vector<Entry> entries; // applied in this order
};

// Local alias, so the array size below and the range checks stay in step with the header's count.
constexpr int numStoredPrograms = PresetBank::numStoredPrograms;

// Indexed by program number 0..31, and the array type forces exactly numStoredPrograms entries.
// Values are raw units: filterCutoff 7200 is in Hz and is turned into a normalised value by that
// parameter's own range in ProgramValues::set.
const std::array<Preset, numStoredPrograms> storedPrograms {
    Preset { "01 Orbital Saw", { { "osc1Wave", 1.0f }, { "osc1Level", 0.72f }, { "osc1Unison", 3.0f }, { "osc1Detune", 13.0f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.3f }, { "osc2Octave", -1.0f }, { "filterCutoff", 7200.0f }, { "filterResonance", 0.32f }, { "ampAttack", 0.025f }, { "ampRelease", 2.8f }, { "reverbSize", 0.68f }, { "reverbDamping", 0.28f }, { "reverbMix", 0.27f } } },
    Preset { "02 Nebula Bloom", { { "osc1Wave", 3.0f }, { "osc1Level", 0.58f }, { "osc1Unison", 4.0f }, { "osc1Detune", 22.0f }, { "osc1Spread", 0.82f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.46f }, { "osc2Octave", 1.0f }, { "filterCutoff", 4700.0f }, { "filterResonance", 0.48f }, { "ampAttack", 1.15f }, { "ampDecay", 2.8f }, { "ampSustain", 0.66f }, { "ampRelease", 7.5f }, { "reverbSize", 0.92f }, { "reverbDamping", 0.2f }, { "reverbWidth", 1.0f }, { "reverbMix", 0.55f } } },
    Preset { "03 Starlight Pad", { { "osc1Wave", 0.0f }, { "osc1Level", 0.55f }, { "osc1Unison", 4.0f }, { "osc1Detune", 18.0f }, { "osc2Wave", 3.0f }, { "osc2Level", 0.44f }, { "osc2Semitone", 7.0f }, { "filterCutoff", 3400.0f }, { "filterResonance", 0.3f }, { "ampAttack", 1.8f }, { "ampDecay", 3.5f }, { "ampSustain", 0.74f }, { "ampRelease", 8.5f }, { "reverbSize", 0.96f }, { "reverbDamping", 0.16f }, { "reverbMix", 0.62f } } },
    Preset { "04 Comet Trail", { { "osc1Wave", 2.0f }, { "osc1Level", 0.63f }, { "osc1PulseWidth", 0.24f }, { "osc1Unison", 2.0f }, { "osc2Wave", 1.0f }, { "osc2Level", 0.3f }, { "osc2Octave", 1.0f }, { "filterCutoff", 9300.0f }, { "filterResonance", 0.55f }, { "filterDrive", 3.2f }, { "ampAttack", 0.004f }, { "ampDecay", 0.55f }, { "ampSustain", 0.28f }, { "ampRelease", 2.1f }, { "reverbSize", 0.7f }, { "reverbDamping", 0.38f }, { "reverbMix", 0.33f } } },
    Preset { "05 Lunar Glass", { { "osc1Wave", 0.0f }, { "osc1Level", 0.7f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.34f }, { "osc2Semitone", 12.0f }, { "subLevel", 0.2f }, { "filterCutoff", 6100.0f }, { "ampAttack", 0.18f }, { "ampDecay", 1.6f }, { "ampSustain", 0.72f }, { "ampRelease", 5.4f }, { "reverbSize", 0.86f }, { "reverbDamping", 0.1f }, { "reverbMix", 0.48f } } },
    Preset { "06 Solar Flare", { { "osc1Wave", 1.0f }, { "osc1Level", 0.78f }, { "osc1Unison", 2.0f }, { "osc1Detune", 8.0f }, { "osc2Wave", 2.0f }, { "osc2Level", 0.42f }, { "osc2PulseWidth", 0.37f }, { "subWave", 1.0f }, { "subLevel", 0.3f }, { "filterCutoff", 10800.0f }, { "filterResonance", 0.24f }, { "filterDrive", 7.5f }, { "ampAttack", 0.008f }, { "ampRelease", 1.1f }, { "reverbSize", 0.48f }, { "reverbDamping", 0.5f }, { "reverbMix", 0.16f } } },
    Preset { "07 Event Horizon", { { "osc1Wave", 1.0f }, { "osc1Level", 0.52f }, { "osc1Octave", -1.0f }, { "osc1Unison", 4.0f }, { "osc1Detune", 28.0f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.25f }, { "subWave", 1.0f }, { "subOctave", 1.0f }, { "subLevel", 0.52f }, { "filterCutoff", 1450.0f }, { "filterResonance", 0.72f }, { "filterDrive", 5.0f }, { "ampAttack", 0.28f }, { "ampRelease", 4.6f }, { "reverbSize", 0.82f }, { "reverbDamping", 0.58f }, { "reverbMix", 0.38f } } },
    Preset { "08 Ice Planet", { { "osc1Wave", 3.0f }, { "osc1Level", 0.6f }, { "osc1Unison", 3.0f }, { "osc1Detune", 15.0f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.48f }, { "osc2Octave", 2.0f }, { "filterCutoff", 8200.0f }, { "filterResonance", 0.42f }, { "ampAttack", 0.55f }, { "ampDecay", 2.2f }, { "ampSustain", 0.58f }, { "ampRelease", 6.0f }, { "reverbSize", 0.9f }, { "reverbDamping", 0.08f }, { "reverbMix", 0.52f } } },
    Preset { "09 Deep Space Bass", { { "osc1Wave", 2.0f }, { "osc1Level", 0.74f }, { "osc1PulseWidth", 0.42f }, { "osc2Wave", 1.0f }, { "osc2Level", 0.25f }, { "osc2Octave", -1.0f }, { "subWave", 0.0f }, { "subOctave", 1.0f }, { "subLevel", 0.65f }, { "filterCutoff", 980.0f }, { "filterResonance", 0.35f }, { "filterDrive", 8.5f }, { "ampAttack", 0.012f }, { "ampDecay", 0.32f }, { "ampSustain", 0.86f }, { "ampRelease", 1.5f }, { "reverbSize", 0.35f }, { "reverbDamping", 0.72f }, { "reverbMix", 0.12f } } },
    Preset { "10 Pulsar Pluck", { { "osc1Wave", 2.0f }, { "osc1Level", 0.62f }, { "osc1PulseWidth", 0.18f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.3f }, { "osc2Octave", 1.0f }, { "filterCutoff", 3600.0f }, { "filterResonance", 0.66f }, { "ampAttack", 0.002f }, { "ampDecay", 0.46f }, { "ampSustain", 0.08f }, { "ampRelease", 2.7f }, { "reverbSize", 0.77f }, { "reverbDamping", 0.25f }, { "reverbMix", 0.42f } } },
    Preset { "11 Aurora Keys", { { "osc1Wave", 3.0f }, { "osc1Level", 0.62f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.4f }, { "osc2Semitone", 12.0f }, { "filterCutoff", 5700.0f }, { "filterResonance", 0.38f }, { "ampAttack", 0.015f }, { "ampDecay", 1.4f }, { "ampSustain", 0.5f }, { "ampRelease", 4.2f }, { "reverbSize", 0.72f }, { "reverbDamping", 0.18f }, { "reverbMix", 0.36f } } },
    Preset { "12 Dark Matter", { { "osc1Wave", 0.0f }, { "osc1Level", 0.48f }, { "osc1Octave", -1.0f }, { "osc1Unison", 4.0f }, { "osc1Detune", 30.0f }, { "osc2Wave", 3.0f }, { "osc2Level", 0.36f }, { "osc2Octave", -1.0f }, { "noiseLevel", 0.12f }, { "noiseSpread", 0.95f }, { "filterType", 2.0f }, { "filterCutoff", 980.0f }, { "filterResonance", 0.82f }, { "ampAttack", 0.75f }, { "ampRelease", 8.0f }, { "reverbSize", 0.95f }, { "reverbDamping", 0.66f }, { "reverbMix", 0.5f } } },
    Preset { "13 Satellite Drift", { { "osc1Wave", 1.0f }, { "osc1Level", 0.52f }, { "osc1Unison", 4.0f }, { "osc1Detune", 17.0f }, { "osc2Wave", 1.0f }, { "osc2Level", 0.32f }, { "osc2Semitone", -12.0f }, { "filterCutoff", 2900.0f }, { "filterResonance", 0.44f }, { "ampAttack", 0.38f }, { "ampDecay", 2.6f }, { "ampSustain", 0.6f }, { "ampRelease", 6.8f }, { "reverbSize", 0.88f }, { "reverbDamping", 0.33f }, { "reverbMix", 0.46f } } },
    Preset { "14 Zero Gravity", { { "osc1Wave", 0.0f }, { "osc1Level", 0.66f }, { "osc1Unison", 3.0f }, { "osc1Detune", 10.0f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.42f }, { "osc2Fine", 17.0f }, { "filterCutoff", 7600.0f }, { "ampAttack", 2.4f }, { "ampDecay", 4.0f }, { "ampSustain", 0.88f }, { "ampRelease", 10.0f }, { "reverbSize", 0.98f }, { "reverbDamping", 0.05f }, { "reverbMix", 0.66f } } },
    Preset { "15 Hyperdrive Lead", { { "osc1Wave", 1.0f }, { "osc1Level", 0.72f }, { "osc1Unison", 3.0f }, { "osc1Detune", 11.0f }, { "osc2Wave", 2.0f }, { "osc2Level", 0.34f }, { "osc2Octave", 1.0f }, { "filterCutoff", 9000.0f }, { "filterResonance", 0.48f }, { "filterDrive", 4.0f }, { "ampAttack", 0.006f }, { "ampDecay", 0.75f }, { "ampSustain", 0.7f }, { "ampRelease", 2.2f }, { "glide", 0.13f }, { "reverbSize", 0.62f }, { "reverbDamping", 0.3f }, { "reverbMix", 0.25f } } },
    Preset { "16 Cosmic Cathedral", { { "osc1Wave", 3.0f }, { "osc1Level", 0.5f }, { "osc1Unison", 4.0f }, { "osc1Detune", 25.0f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.48f }, { "osc2Octave", 1.0f }, { "noiseLevel", 0.06f }, { "filterCutoff", 4100.0f }, { "filterResonance", 0.52f }, { "ampAttack", 1.4f }, { "ampDecay", 4.4f }, { "ampSustain", 0.7f }, { "ampRelease", 12.0f }, { "reverbSize", 0.99f }, { "reverbDamping", 0.12f }, { "reverbWidth", 1.0f }, { "reverbMix", 0.72f } } },
    Preset { "17 Prism Collapse", { { "osc1Wave", 2.0f }, { "osc1Level", 0.45f }, { "osc1PulseWidth", 0.11f }, { "osc1Unison", 4.0f }, { "osc1Detune", 37.0f }, { "osc2Wave", 1.0f }, { "osc2Level", 0.42f }, { "osc2Fine", -43.0f }, { "noiseLevel", 0.16f }, { "filterType", 2.0f }, { "filterCutoff", 1850.0f }, { "filterResonance", 0.91f }, { "filterDrive", 10.0f }, { "ampAttack", 0.08f }, { "ampDecay", 1.8f }, { "ampSustain", 0.42f }, { "ampRelease", 5.5f }, { "reverbSize", 0.89f }, { "reverbDamping", 0.44f }, { "reverbMix", 0.48f } } },
    Preset { "18 Alien Choir", { { "osc1Wave", 0.0f }, { "osc1Level", 0.42f }, { "osc1Unison", 4.0f }, { "osc1Detune", 21.0f }, { "osc2Wave", 3.0f }, { "osc2Level", 0.58f }, { "osc2Semitone", 7.0f }, { "osc2Fine", 29.0f }, { "filterCutoff", 2350.0f }, { "filterResonance", 0.62f }, { "ampAttack", 1.05f }, { "ampDecay", 3.9f }, { "ampSustain", 0.77f }, { "ampRelease", 9.0f }, { "reverbSize", 0.97f }, { "reverbDamping", 0.09f }, { "reverbMix", 0.67f } } },
    Preset { "19 Meteor Radio", { { "osc1Wave", 1.0f }, { "osc1Level", 0.34f }, { "osc1Unison", 2.0f }, { "osc1Detune", 6.0f }, { "osc2Wave", 2.0f }, { "osc2Level", 0.38f }, { "osc2PulseWidth", 0.12f }, { "noiseLevel", 0.48f }, { "noiseSpread", 0.18f }, { "filterType", 1.0f }, { "filterCutoff", 1560.0f }, { "filterResonance", 0.76f }, { "filterDrive", 12.0f }, { "ampAttack", 0.002f }, { "ampDecay", 0.19f }, { "ampSustain", 0.13f }, { "ampRelease", 1.9f }, { "reverbSize", 0.58f }, { "reverbDamping", 0.64f }, { "reverbMix", 0.3f } } },
    Preset { "20 Cryogenic Bell", { { "osc1Wave", 0.0f }, { "osc1Level", 0.38f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.62f }, { "osc2Octave", 2.0f }, { "osc2Fine", 34.0f }, { "filterCutoff", 9800.0f }, { "filterResonance", 0.64f }, { "ampAttack", 0.006f }, { "ampDecay", 2.7f }, { "ampSustain", 0.05f }, { "ampRelease", 7.2f }, { "reverbSize", 0.94f }, { "reverbDamping", 0.04f }, { "reverbMix", 0.61f } } },
    Preset { "21 Wormhole FM-ish", { { "osc1Wave", 3.0f }, { "osc1Level", 0.53f }, { "osc1Unison", 3.0f }, { "osc1Detune", 9.0f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.58f }, { "osc2Octave", 2.0f }, { "osc2Fine", -17.0f }, { "filterType", 2.0f }, { "filterCutoff", 4200.0f }, { "filterResonance", 1.02f }, { "filterDrive", 6.5f }, { "ampAttack", 0.03f }, { "ampDecay", 1.1f }, { "ampSustain", 0.3f }, { "ampRelease", 4.1f }, { "reverbSize", 0.75f }, { "reverbDamping", 0.19f }, { "reverbMix", 0.41f } } },
    Preset { "22 Moon Dust", { { "osc1Wave", 0.0f }, { "osc1Level", 0.26f }, { "osc1Unison", 4.0f }, { "osc1Detune", 42.0f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.2f }, { "noiseLevel", 0.6f }, { "noiseSpread", 1.0f }, { "filterType", 2.0f }, { "filterCutoff", 740.0f }, { "filterResonance", 0.86f }, { "ampAttack", 1.7f }, { "ampDecay", 5.0f }, { "ampSustain", 0.34f }, { "ampRelease", 12.5f }, { "reverbSize", 0.99f }, { "reverbDamping", 0.72f }, { "reverbMix", 0.74f } } },
    Preset { "23 Plasma Arp", { { "osc1Wave", 2.0f }, { "osc1Level", 0.68f }, { "osc1PulseWidth", 0.31f }, { "osc1Unison", 2.0f }, { "osc2Wave", 1.0f }, { "osc2Level", 0.27f }, { "osc2Octave", 1.0f }, { "filterCutoff", 5200.0f }, { "filterResonance", 0.79f }, { "filterDrive", 5.4f }, { "ampAttack", 0.001f }, { "ampDecay", 0.24f }, { "ampSustain", 0.2f }, { "ampRelease", 2.5f }, { "glide", 0.07f }, { "reverbSize", 0.71f }, { "reverbDamping", 0.27f }, { "reverbMix", 0.35f } } },
    Preset { "24 Gravity Well", { { "osc1Wave", 1.0f }, { "osc1Level", 0.46f }, { "osc1Octave", -2.0f }, { "osc1Unison", 4.0f }, { "osc1Detune", 33.0f }, { "osc2Wave", 2.0f }, { "osc2Level", 0.25f }, { "osc2Octave", -1.0f }, { "subWave", 1.0f }, { "subOctave", 1.0f }, { "subLevel", 0.72f }, { "filterCutoff", 420.0f }, { "filterResonance", 1.1f }, { "filterDrive", 14.0f }, { "ampAttack", 0.4f }, { "ampRelease", 6.4f }, { "reverbSize", 0.8f }, { "reverbDamping", 0.7f }, { "reverbMix", 0.33f } } },
    Preset { "25 Glass Nebula", { { "osc1Wave", 3.0f }, { "osc1Level", 0.45f }, { "osc1Unison", 4.0f }, { "osc1Detune", 14.0f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.51f }, { "osc2Octave", 2.0f }, { "osc2Fine", 11.0f }, { "filterCutoff", 6600.0f }, { "filterResonance", 0.58f }, { "ampAttack", 0.68f }, { "ampDecay", 3.2f }, { "ampSustain", 0.64f }, { "ampRelease", 8.8f }, { "reverbSize", 0.96f }, { "reverbDamping", 0.06f }, { "reverbMix", 0.63f } } },
    Preset { "26 Rogue Satellite", { { "osc1Wave", 2.0f }, { "osc1Level", 0.48f }, { "osc1PulseWidth", 0.78f }, { "osc1Unison", 4.0f }, { "osc1Detune", 46.0f }, { "osc2Wave", 1.0f }, { "osc2Level", 0.3f }, { "osc2Semitone", -5.0f }, { "noiseLevel", 0.11f }, { "filterType", 1.0f }, { "filterCutoff", 2600.0f }, { "filterResonance", 0.94f }, { "filterDrive", 9.2f }, { "ampAttack", 0.01f }, { "ampDecay", 0.9f }, { "ampSustain", 0.4f }, { "ampRelease", 3.8f }, { "reverbSize", 0.66f }, { "reverbDamping", 0.52f }, { "reverbMix", 0.31f } } },
    Preset { "27 Signal From Europa", { { "osc1Wave", 0.0f }, { "osc1Level", 0.36f }, { "osc1Unison", 3.0f }, { "osc1Detune", 24.0f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.34f }, { "osc2Semitone", 12.0f }, { "noiseLevel", 0.24f }, { "noiseSpread", 0.6f }, { "filterType", 2.0f }, { "filterCutoff", 1120.0f }, { "filterResonance", 0.71f }, { "ampAttack", 1.2f }, { "ampDecay", 4.7f }, { "ampSustain", 0.52f }, { "ampRelease", 11.0f }, { "reverbSize", 0.98f }, { "reverbDamping", 0.36f }, { "reverbMix", 0.69f } } },
    Preset { "28 Supernova Organ", { { "osc1Wave", 1.0f }, { "osc1Level", 0.61f }, { "osc1Unison", 3.0f }, { "osc1Detune", 12.0f }, { "osc2Wave", 2.0f }, { "osc2Level", 0.39f }, { "osc2Octave", -1.0f }, { "subWave", 0.0f }, { "subLevel", 0.22f }, { "filterCutoff", 3250.0f }, { "filterResonance", 0.43f }, { "filterDrive", 4.8f }, { "ampAttack", 0.13f }, { "ampDecay", 1.8f }, { "ampSustain", 0.93f }, { "ampRelease", 5.2f }, { "reverbSize", 0.78f }, { "reverbDamping", 0.3f }, { "reverbMix", 0.4f } } },
    Preset { "29 Quasar Rain", { { "osc1Wave", 0.0f }, { "osc1Level", 0.28f }, { "osc1Unison", 4.0f }, { "osc1Detune", 50.0f }, { "osc2Wave", 3.0f }, { "osc2Level", 0.26f }, { "osc2Octave", 2.0f }, { "noiseLevel", 0.36f }, { "noiseSpread", 0.82f }, { "filterType", 1.0f }, { "filterCutoff", 3700.0f }, { "filterResonance", 0.67f }, { "ampAttack", 0.35f }, { "ampDecay", 2.1f }, { "ampSustain", 0.22f }, { "ampRelease", 9.5f }, { "reverbSize", 0.97f }, { "reverbDamping", 0.14f }, { "reverbMix", 0.71f } } },
    Preset { "30 Astral Circuit", { { "osc1Wave", 2.0f }, { "osc1Level", 0.58f }, { "osc1PulseWidth", 0.09f }, { "osc1Unison", 3.0f }, { "osc1Detune", 19.0f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.43f }, { "osc2Fine", 49.0f }, { "filterCutoff", 2800.0f }, { "filterResonance", 0.88f }, { "filterDrive", 7.0f }, { "ampAttack", 0.005f }, { "ampDecay", 0.62f }, { "ampSustain", 0.46f }, { "ampRelease", 3.6f }, { "glide", 0.21f }, { "reverbSize", 0.69f }, { "reverbDamping", 0.22f }, { "reverbMix", 0.39f } } },
    Preset { "31 Void Walker", { { "osc1Wave", 1.0f }, { "osc1Level", 0.38f }, { "osc1Octave", -1.0f }, { "osc1Unison", 4.0f }, { "osc1Detune", 39.0f }, { "osc2Wave", 0.0f }, { "osc2Level", 0.23f }, { "subWave", 1.0f }, { "subLevel", 0.44f }, { "noiseLevel", 0.08f }, { "filterCutoff", 680.0f }, { "filterResonance", 0.98f }, { "filterDrive", 11.0f }, { "ampAttack", 0.92f }, { "ampDecay", 3.4f }, { "ampSustain", 0.48f }, { "ampRelease", 13.5f }, { "reverbSize", 0.99f }, { "reverbDamping", 0.6f }, { "reverbMix", 0.56f } } },
    Preset { "32 The Last Star", { { "osc1Wave", 0.0f }, { "osc1Level", 0.48f }, { "osc1Unison", 4.0f }, { "osc1Detune", 27.0f }, { "osc2Wave", 3.0f }, { "osc2Level", 0.48f }, { "osc2Semitone", 7.0f }, { "noiseLevel", 0.1f }, { "filterCutoff", 3100.0f }, { "filterResonance", 0.55f }, { "ampAttack", 2.0f }, { "ampDecay", 6.0f }, { "ampSustain", 0.62f }, { "ampRelease", 16.0f }, { "reverbSize", 0.99f }, { "reverbDamping", 0.04f }, { "reverbWidth", 1.0f }, { "reverbMix", 0.78f } } },
};

// Names for programs 32..63, looked up as derivedNames[index - 32]. The number at the start of
// each string is index + 1, continuing the stored programs' numbering.
const std::array<const char*, 32> derivedNames {
    "33 Ion Storm", "34 Venusian Glass", "35 Ghost Transmission", "36 Black Ice", "37 Hyperion Bloom",
    "38 Particle Choir", "39 Broken Telescope", "40 Aurora Engine", "41 Feral Comet", "42 Magnetic Ocean",
    "43 Orbital Debris", "44 Cassini Dream", "45 Xenon Pulse", "46 Phantom Receiver", "47 Solar Winds",
    "48 Titan Haze", "49 Radio Silence", "50 Chrome Nebula", "51 Red Giant", "52 Distant Beacon",
    "53 Lunar Static", "54 Mirror Universe", "55 Cryo Chamber", "56 Exoplanet Dawn", "57 Rift Walker",
    "58 Interstellar Dust", "59 Vortex Organ", "60 Night Satellite", "61 Morvantis Machine", "62 Pulsar Garden",
    "63 Singularity Bloom", "64 Beyond The Map"
};

// Programs 64..113 are named from these two lists. With k = index - 64, the words are firstWords[k
// % 10] and secondWords[k / 10], so 10 x 5 words give exactly the 50 names needed: index 64 gives
// "65 Obsidian Parallax" and index 113 gives "114 Quantum Mirage".
const std::array<const char*, 10> firstWords { "Obsidian", "Electric", "Velvet", "Luminous", "Fractured",
                                               "Infinite", "Neon", "Frozen", "Ancient", "Quantum" };
// k is at most 49, so k / 10 reaches at most 4, the last valid position here.
const std::array<const char*, 5> secondWords { "Parallax", "Monolith", "Afterglow", "Undertow", "Mirage" };

/** The normalised value each parameter ends up with, in host order. A program is worked
    out here in full before any parameter moves, so a block rendered during a program
    change hears each parameter at its old or its new value, never at a default between.
*/
class ProgramValues
{
public:
    // Every slot starts at its parameter's default, so whatever a program leaves unset is reset
    // rather than carried over from the previous sound.
    explicit ProgramValues (juce::AudioProcessorValueTreeState& stateToSet) : state (stateToSet)
    {
        // Slot i is the i-th entry of getParameters(), the same position getParameterIndex()
        // reports; this is how set() and apply() agree on which slot is which.
        for (auto* parameter : state.processor.getParameters())
            values.push_back (parameter->getDefaultValue());
    }

    /** Takes a raw value (choice index, integer, seconds, Hz, dB, 0-1), clamped and snapped by the parameter. */
    void set (const char* id, float value)
    {
        // An ID that names no parameter in the state is ignored without error. The slot stores the
        // normalised 0-1 value, so apply() can pass it straight to the host.
        if (auto* parameter = state.getParameter (id))
            values[(size_t) parameter->getParameterIndex()] = parameter->convertTo0to1 (value);
    }

    /** Sets every parameter once, in host order, as an ordinary change the host is told about. */
    void apply() const
    {
        const auto& parameters = state.processor.getParameters();
        // Walks all slots once, so each parameter gets exactly one setValueNotifyingHost call,
        // including parameters whose value equals their default.
        for (size_t i = 0; i < values.size(); ++i)
            parameters[(int) i]->setValueNotifyingHost (values[i]);
    }

private:
    juce::AudioProcessorValueTreeState& state;
    // One normalised value per parameter, in host order; it is sized in the constructor and never
    // resized.
    std::vector<float> values;
};

/** a + b * x rounded once, so every compiler and machine computes the same program. */
float fused (float a, float b, float x) noexcept
{
    // std::fma (x, b, a) computes x * b + a with a single rounding, which is why its argument
    // order differs from this function's a, b, x.
    return std::fma (x, b, a);
}

/** a + b * s + c * t, as two fused steps: the s term first. */
float fused (float a, float b, float s, float c, float t) noexcept
{
    // The inner fma gives a + b * s, and the outer one adds c * t to that rounded result: two
    // roundings in a fixed order. For example, fused (8, 5.2, 5, 3.7, 0) is about 34, which is
    // osc1Detune for index 45.
    return std::fma (t, c, std::fma (s, b, a));
}

/** A derived program's family-dependent setting: a + b x step for each of the four
    families, or no change (NaN) where that family leaves the default alone.
*/
struct FamilyRow
{
    // Passed to ProgramValues::set, and compared by content against "subLevel" in setDerived.
    const char* parameterId;
    // One (a, b) pair per family 0..3, indexed by the family number that setDerived computes; the
    // value set is a + b * step.
    std::array<std::pair<float, float>, 4> terms;
};

// Marks a family that sets nothing for a row. setDerived tests only the first member with
// std::isnan, and the 0 is never read.
constexpr auto unset = std::pair { std::numeric_limits<float>::quiet_NaN(), 0.0f };

// Each parameter appears in exactly one row, so the row order matters only for the subWave setting
// that follows subLevel. Example: filterCutoff for family 1 at step 5 is 900 + 620 * 5 = 4000 Hz.
const std::array<FamilyRow, 11> familyRows { {
    { "subLevel",      { unset,               unset,               std::pair { 0.26f, 0.055f }, unset } },
    { "filterCutoff",  { std::pair { 4200.0f, 1450.0f }, std::pair { 900.0f, 620.0f }, std::pair { 480.0f, 410.0f }, std::pair { 1600.0f, 520.0f } } },
    { "filterDrive",   { std::pair { 3.0f, 1.35f },  std::pair { 1.5f, 0.8f },    std::pair { 6.0f, 1.25f },   std::pair { 0.0f, 0.65f } } },
    { "ampAttack",     { std::pair { 0.003f, 0.012f }, std::pair { 0.32f, 0.19f }, std::pair { 0.002f, 0.018f }, std::pair { 1.1f, 0.42f } } },
    { "ampDecay",      { std::pair { 0.25f, 0.16f }, std::pair { 1.8f, 0.42f },   std::pair { 0.2f, 0.12f },   std::pair { 3.5f, 0.65f } } },
    { "ampSustain",    { std::pair { 0.18f, 0.07f }, std::pair { 0.3f, 0.055f },  std::pair { 0.36f, 0.065f }, std::pair { 0.54f, 0.045f } } },
    { "ampRelease",    { std::pair { 1.4f, 0.31f },  std::pair { 5.0f, 0.75f },   std::pair { 1.8f, 0.45f },   std::pair { 9.0f, 1.2f } } },
    { "glide",         { std::pair { 0.03f, 0.035f }, unset,              unset,               unset } },
    { "reverbSize",    { std::pair { 0.5f, 0.045f }, std::pair { 0.82f, 0.02f },  std::pair { 0.42f, 0.045f }, std::pair { 0.9f, 0.012f } } },
    { "reverbDamping", { std::pair { 0.28f, 0.0f },  std::pair { 0.1f, 0.045f },  std::pair { 0.48f, 0.035f }, std::pair { 0.05f, 0.025f } } },
    { "reverbMix",     { std::pair { 0.24f, 0.025f }, std::pair { 0.45f, 0.03f }, std::pair { 0.18f, 0.025f }, std::pair { 0.56f, 0.025f } } },
} };

// Fills a derived program, index 32..113 already clamped by the caller, purely from bits of its
// index, so the same index always yields the same values. Parameters not named here keep their
// defaults.
void setDerived (ProgramValues& program, int index)
{
    // Bits 3-4 of the index pick one of four families. The family changes every 8 programs and the
    // pattern repeats every 32: 32..39 is family 0, 40..47 is family 1, and so on.
    const auto family = (index >> 3) & 3;
    // The low three bits give the position 0..7 within a family's run of eight.
    const auto step = index & 7;
    // Each block of 32 programs past the stored ones is a tier: 32..63 is tier 0, 64..95 is tier
    // 1, and 96..113 is tier 2. The tier raises detune, spread and fine tuning and shifts
    // osc1Wave.
    const auto tier = (index - 32) >> 5;
    const auto s = (float) step;
    const auto t = (float) tier;
    // Shorthand used by every line below; the values are raw and are clamped and snapped by each
    // parameter.
    const auto set = [&program] (const char* id, float value) { program.set (id, value); };

    // A choice index 0..4 that mixes all three coordinates; index 45 (family 1, step 5, tier 0)
    // gives 6 % 5 = 1.
    set ("osc1Wave", (float) ((tier + step + family) % 5));
    // Only tier and step matter here; index 45 gives (10 + 3) % 5 = 3.
    set ("osc2Wave", (float) ((2 * (tier + step) + 3) % 5));
    // As the step advances, unison cycles through 2, 3 and 4 for osc1 and through 1, 2 and 3 for
    // osc2.
    set ("osc1Unison", (float) (step % 3 + 2));
    set ("osc2Unison", (float) (step % 3 + 1));
    // Detune grows with both step and tier; index 45 gives 8 + 5.2 * 5 = 34.
    set ("osc1Detune", fused (8.0f, 5.2f, s, 3.7f, t));
    // For steps 0..7, step ^ 7 equals 7 - step, so osc2's detune falls as osc1's rises; index 45
    // gives 4 + 4.3 * 2 = 12.6.
    set ("osc2Detune", fused (4.0f, 4.3f, (float) (step ^ 7), 2.1f, t));
    // Spread widens by 0.07 per step and 0.04 per tier, held at no more than 1.
    set ("osc1Spread", std::min (1.0f, fused (0.4f, 0.07f, s, 0.04f, t)));
    // Three levels, 0.46, 0.55 and 0.64, repeating with the step.
    set ("osc1Level", fused (0.46f, 0.09f, (float) (step % 3)));
    // index & 3 is the lowest two bits, so osc2Level and osc2Octave move together: level 0.24 goes
    // with octave -1, up to level 0.48 with octave +2.
    set ("osc2Level", fused (0.24f, 0.08f, (float) (index & 3)));
    set ("osc2Octave", (float) ((index & 3) - 1));
    // Ranges from -52 at step 0, tier 0 up to 73 at step 7, tier 2; index 45 gives 65 - 52 = 13.
    set ("osc2Fine", (float) (17 * tier + 13 * step - 52));
    // step / 3 is 0 for steps 0-2, 1 for steps 3-5 and 2 for steps 6-7; it is added to the family
    // and wrapped into three filter types.
    set ("filterType", (float) ((family + step / 3) % 3));
    set ("filterResonance", fused (0.34f, 0.085f, s));
    // Family 1 raises noise with the step, family 2 uses a fixed 0.08, and families 0 and 3 set 0.
    set ("noiseLevel", family == 1 ? fused (0.12f, 0.035f, s) : family == 2 ? 0.08f : 0.0f);
    set ("noiseSpread", fused (0.32f, 0.08f, s));

    // Each family's own values, a + b x step, in the order they are set.
    for (const auto& row : familyRows)
    {
        // Picks the (a, b) pair for this program's family.
        const auto& [a, b] = row.terms[(size_t) family];
        // NaN marks an unset entry. Skipping it leaves the parameter at its default, because
        // nothing above sets any of these IDs.
        if (std::isnan (a))
            continue;

        // For example, ampRelease for family 3 at step 7 is 9 + 1.2 * 7 = 17.4 seconds, before the
        // parameter's clamping.
        set (row.parameterId, fused (a, b, s));

        // The string_view comparison checks content, not pointer identity. Only family 2 sets
        // subLevel, so only family 2 programs choose a sub wave, alternating 0 and 1 with the
        // index's lowest bit.
        if (row.parameterId == std::string_view ("subLevel"))
            set ("subWave", (float) (index & 1));
    }

    // The same for every derived program.
    set ("reverbWidth", 1.0f);
}
} // namespace

const std::vector<PresetBank::Entry>& PresetBank::storedEntries (int index)
{
    // Clamps to 0..31 by itself, so a derived index returns the last stored program's entries
    // instead of reading past the table.
    return storedPrograms[(size_t) juce::jlimit (0, numStoredPrograms - 1, index)].entries;
}

juce::String PresetBank::name (int index)
{
    // From here on, index lies in 0..113.
    index = clampIndex (index);

    if (index < numStoredPrograms)
        return storedPrograms[(size_t) index].name;

    // Indices 32..63 read the fixed list.
    if (index < 64)
        return derivedNames[(size_t) (index - numStoredPrograms)];

    // k runs 0..49 for indices 64..113.
    const auto k = index - 64;
    // The printed number is index + 1, matching the prefixes written into the tables above.
    return juce::String::formatted ("%02d %s %s", index + 1, firstWords[(size_t) (k % 10)], secondWords[(size_t) (k / 10)]);
}

void PresetBank::apply (juce::AudioProcessorValueTreeState& state, int index)
{
    // A snapshot of every default; no parameter changes until program.apply().
    ProgramValues program (state);
    index = clampIndex (index);

    if (index < numStoredPrograms)
    {
        // Entries go through set() in list order, so a repeated ID keeps the later value.
        for (const auto& entry : storedPrograms[(size_t) index].entries)
            program.set (entry.parameterId, entry.value);
    }
    else
    {
        setDerived (program, index);
    }

    // Stored and derived programs share this single step, where the host is told about every
    // parameter once the whole program is known.
    program.apply();
}

} // namespace morvantis
