/*
 * Keeps the instance's controller map under a lock on the message side and turns it into a flat
 * lookup table that the audio thread reads without locking. Every map change goes through publish,
 * which rebuilds the table and sends it. beginBlock takes the newest table, and controllerMoved
 * looks each control change up in it, writes the parameter's raw value at once and raises a
 * per-parameter flag. handleAudioThreadNews, run by the timer or the editor, then binds a
 * controller heard while learning and passes flagged moves to the host. The learning and learned
 * atomics carry the learn request and the heard controller between the two threads.
 */
#include "core/MidiLearn.h"

#include <iostream>

namespace morvantis
{

MidiLearn::MidiLearn (juce::AudioProcessorValueTreeState& stateToControl) : state (stateToControl)
{
    // Only ranged parameters are kept, so an index here is a position among them in host order;
    // publish and controllerMoved both use that same numbering through getParameterIds.
    for (auto* parameter : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            parameters.push_back (ranged);
            rawValues.push_back (state.getRawParameterValue (ranged->getParameterID()));
        }

    // One atomic slot per kept parameter, sized once here, so the audio thread can index these
    // arrays by a table's parameter index.
    latestValue = std::make_unique<std::atomic<float>[]> (parameters.size());
    moved = std::make_unique<std::atomic<bool>[]> (parameters.size());
    // Each slot starts at zero and not moved.
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        latestValue[i] = 0.0f;
        moved[i] = false;
    }
}

MidiLearn::~MidiLearn()
{
    // Stops the timer before the members are destroyed, so timerCallback cannot run
    // handleAudioThreadNews on a half-destroyed object.
    stopTimer();
}

juce::StringArray MidiLearn::getParameterIds() const
{
    juce::StringArray ids;
    for (auto* parameter : parameters)
        ids.add (parameter->getParameterID());
    return ids;
}

juce::String MidiLearn::nameOf (const juce::String& parameterId) const
{
    for (auto* parameter : parameters)
        if (parameter->getParameterID() == parameterId)
            return parameter->getName (64);
    // Falls back to the ID itself when no kept parameter has it, so a binding message always has
    // some text; names are cut to 64 characters.
    return parameterId;
}

MidiMap MidiLearn::getMap() const
{
    const juce::ScopedLock sl (lock);
    return map;
}

bool MidiLearn::hasBeenSet() const
{
    const juce::ScopedLock sl (lock);
    return set;
}

void MidiLearn::setMap (const MidiMap& newMap)
{
    const juce::ScopedLock sl (lock);
    map = newMap;
    // Every mutator takes the lock, marks the map as set and republishes; set is not cleared again
    // here, and getStateInformation saves the map only when it is true.
    set = true;
    publish();
}

void MidiLearn::forget (const juce::String& parameterId)
{
    const juce::ScopedLock sl (lock);
    map.forget (parameterId);
    set = true;
    publish();
}

void MidiLearn::setRange (const juce::String& parameterId, float min, float max)
{
    const juce::ScopedLock sl (lock);
    for (auto& mapping : map.mappings)
        if (mapping.parameterId == parameterId)
        {
            // Both ends are clamped to 0-1 separately; a min above max is kept and makes the
            // controller run the parameter downward. Every mapping with this ID changes, and with
            // none the map is still marked set and republished.
            mapping.min = juce::jlimit (0.0f, 1.0f, min);
            mapping.max = juce::jlimit (0.0f, 1.0f, max);
        }
    set = true;
    publish();
}

void MidiLearn::setChannel (const juce::String& parameterId, int channel)
{
    const juce::ScopedLock sl (lock);
    const auto* existing = map.find (parameterId);
    // An unmapped parameter returns without marking the map set.
    if (existing == nullptr)
        return;
    auto changed = *existing;
    // The channel is clamped to 0 (any) to 16 and rebound through bind, so a mapping that now
    // conflicts is dropped and named in the message.
    changed.channel = juce::jlimit (0, 16, channel);
    message = map.bind (changed, [this] (const juce::String& id) { return nameOf (id); });
    set = true;
    publish();
}

void MidiLearn::clear()
{
    const juce::ScopedLock sl (lock);
    map.mappings.clear();
    set = true;
    publish();
}

void MidiLearn::startLearning (const juce::String& parameterId)
{
    const juce::ScopedLock sl (lock);
    const auto index = getParameterIds().indexOf (parameterId);
    // An unknown ID leaves the learning state untouched.
    if (index < 0)
        return;
    learningParameter = parameterId;
    // learned is cleared before learning is set, so a controller captured for an earlier request
    // is not bound to this one.
    learned = -1;
    learning = index;
    ++revision;
    // Starts the timer so the binding happens even when no editor calls handleAudioThreadNews.
    startTimerHz (30);
}

void MidiLearn::cancelLearning()
{
    const juce::ScopedLock sl (lock);
    learning = -1;
    learned = -1;
    // A controller the audio thread captures just after this is still discarded, because
    // handleAudioThreadNews binds only while learningParameter is not empty.
    learningParameter.clear();
    ++revision;
}

juce::String MidiLearn::getLearningParameter() const
{
    const juce::ScopedLock sl (lock);
    return learningParameter;
}

juce::String MidiLearn::takeMessage()
{
    const juce::ScopedLock sl (lock);
    // Hands the message back and leaves it empty, so each one is shown once.
    return std::exchange (message, {});
}

bool MidiLearn::saveAsDefault (juce::String& error) const
{
    return getMap().save (MidiMap::defaultFile(), error);
}

bool MidiLearn::loadDefault (juce::String& error)
{
    // The file is checked against this instance's parameter IDs; on any error the current map and
    // its set flag stay as they were.
    const auto loaded = MidiMap::load (MidiMap::defaultFile(), getParameterIds(), error);
    if (! loaded)
        return false;
    setMap (*loaded);
    return true;
}

void MidiLearn::publish()
{
    // Starts with every slot unmapped (-1) and a full 0-1 range, then fills one slot per mapping
    // at channel * 128 + cc; channel 0 mappings fill the first 128 slots, the any-channel row.
    // Example: cc 74 on channel 1 lands in slot 202.
    auto table = std::make_unique<Table>();
    table->parameter.fill (-1);
    table->min.fill (0.0f);
    table->max.fill (1.0f);
    const auto ids = getParameterIds();
    for (const auto& mapping : map.mappings)
    {
        const auto slot = (size_t) (mapping.channel * 128 + mapping.cc);
        // indexOf gives -1 for an ID not among the kept parameters, which leaves the slot
        // unmapped.
        table->parameter[slot] = (std::int16_t) ids.indexOf (mapping.parameterId);
        table->min[slot] = mapping.min;
        table->max[slot] = mapping.max;
    }

    // Every caller of publish holds the lock, so the table is always sent under it.
    ++revision;
    tables.send (std::move (table));
    // An empty map does not start the timer.
    if (! map.mappings.empty())
        startTimerHz (30);
}

void MidiLearn::handleAudioThreadNews()
{
    {
        const juce::ScopedLock sl (lock);

        tables.collectGarbage();

        // A controller heard while learning.
        if (const auto heard = learned.exchange (-1); heard >= 0 && learningParameter.isNotEmpty())
        {
            MidiMap::Mapping mapping;
            // learned packs channel << 8 | cc. Example: channel 2, cc 74 arrives as 586, giving cc
            // 74 from the low byte and channel 2 from the rest.
            mapping.cc = heard & 0xff;
            mapping.channel = heard >> 8;
            mapping.parameterId = learningParameter;
            // A relearned parameter keeps its old range; only controller and channel change.
            if (const auto* old = map.find (learningParameter))
                std::tie (mapping.min, mapping.max) = std::pair (old->min, old->max);
            message = map.bind (mapping, [this] (const juce::String& id) { return nameOf (id); });
            learning = -1;
            learningParameter.clear();
            set = true;
            publish();
        }
    }

    // Controller moves, told to the host as ordinary parameter changes (outside the lock: the
    // host may call back into the processor).
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        // At most four passes per parameter: each pass clears the flag and sends the newest value,
        // so a move flagged while the host is told is picked up, yet a controller that keeps
        // moving cannot hold the loop.
        for (int attempt = 0; attempt < 4 && moved[i].exchange (false); ++attempt)
        {
            const auto value = latestValue[i].load();
            // Skips the host call when the parameter already holds this normalised value.
            if (parameters[i]->getValue() != value)
                parameters[i]->setValueNotifyingHost (value);
        }
    }
}

void MidiLearn::beginBlock() noexcept
{
    // controllerMoved reads only current, so every controller in a block uses one table.
    current = tables.takeNewest();
}

bool MidiLearn::controllerMoved (int channel, int cc, int value) noexcept
{
    // Channels are 1-16 here; channel 0 exists only as the table's any-channel row.
    if (cc < 0 || cc > 127 || channel < 1 || channel > 16)
        return false;

    // While learning, no controller moves a parameter. compare_exchange keeps the first learnable
    // controller heard until the message thread takes it.
    if (learning.load (std::memory_order_relaxed) >= 0)
    {
        if (MidiMap::isLearnable (cc))
        {
            auto none = -1;
            learned.compare_exchange_strong (none, channel << 8 | cc);
        }
        return false;
    }

    if (current == nullptr)
        return false;

    // The channel's own row is tried first, then the any-channel row for the same cc; the map's
    // conflict rule keeps both rows from mapping one cc.
    auto slot = (size_t) (channel * 128 + cc);
    if (current->parameter[slot] < 0)
        slot = (size_t) cc; // a mapping on any channel
    const auto index = current->parameter[slot];
    if (index < 0)
        return false;

    // The controller's 0-127 spans min to max in the normalised value; the raw value is what
    // the parameter and its state would hold after the same change from the host.
    const auto normalised = current->min[slot] + (current->max[slot] - current->min[slot]) * (float) value / 127.0f;
    auto* parameter = parameters[(size_t) index];
    // held is the normalised value after snapping through the parameter's range, so the stored raw
    // value is one the parameter can hold. Example: min 0.2, max 0.8 gives 0.2 at value 0 and 0.8
    // at 127.
    const auto held = parameter->convertTo0to1 (parameter->convertFrom0to1 (normalised));
    rawValues[(size_t) index]->store (parameter->convertFrom0to1 (held));
    // latestValue keeps the unsnapped value for the host call on the message thread.
    latestValue[(size_t) index].store (normalised);
    moved[(size_t) index].store (true);
    return true;
}

} // namespace morvantis
