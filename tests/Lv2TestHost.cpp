/*
 * Loads one LV2 bundle with lilv, instantiates the named plug-in with urid:map, options and
 * bounded-block-length features, and connects every port to a buffer the host owns. The plug-in is
 * activated only when each port found a connection. Implementation keeps the lilv world and
 * instance together with all memory the plug-in holds pointers to: the URID table, option values,
 * feature list, and atom and control buffers. It must therefore outlive the instance, and its
 * destructor frees the instance before the world. Each run() rebuilds the MIDI input sequence and
 * resets every atom output before calling lilv_instance_run; the audio results stay in
 * audioOutputs.
 */
#include "Lv2TestHost.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <map>

namespace
{
/** What urid:map hands out: one number per URI, for the life of the host. */
struct UridMap
{
    // A std::map keeps one entry per distinct URI, so its size is also the highest number handed
    // out so far.
    std::map<std::string, LV2_URID> ids;

    // emplace inserts the URI with size()+1 only when it is new; otherwise it leaves the map
    // unchanged and returns the existing entry. The first URI gets 1, the second 2, and a repeated
    // URI gets its old number again, so 0 is never handed out.
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
    }
};

// Capacity of the MIDI input and of each atom output buffer: 8192 bytes, which is 1024 uint64_t
// words.
constexpr size_t atomBufferBytes = 8192;
} // namespace

struct Lv2TestHost::Implementation
{
    LilvWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    UridMap urids;
    // Points at urids, which is why Implementation sits behind a unique_ptr: its address must not
    // change while the plug-in keeps this feature.
    LV2_URID_Map mapFeature { &urids, UridMap::map };
    // The options below point at these fields, so the plug-in reads them in place. minBlock stays
    // 1, while maxBlock and nominalBlock are set from the constructor's block size.
    int32_t minBlock = 1, maxBlock = 0, nominalBlock = 0;
    float rate = 0.0f;
    std::vector<LV2_Options_Option> options;
    // These entries are members because the feature list handed to the plug-in points at them for
    // the instance's whole life.
    LV2_Feature mapFeatureEntry {}, optionsFeatureEntry {}, boundedBlockEntry {};
    std::vector<const LV2_Feature*> features;

    // Atom buffers as the atom ports read and write them, aligned for LV2_Atom_Event.
    std::vector<uint64_t> midiInput, atomOutput;
    std::vector<float> controls;
    // Port indices of every atom port except the first atom input; each one gets an output buffer.
    std::vector<int> atomOutputPorts;
    // Filled once in the constructor and used by run() to label the sequences it writes.
    LV2_URID sequenceType = 0, chunkType = 0, midiType = 0;

    // The instance is deactivated and freed before the world, because it was created from a
    // plug-in the world owns.
    ~Implementation()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        if (world != nullptr)
            lilv_world_free (world);
    }
};

Lv2TestHost::Lv2TestHost (const std::string& bundleFolder, const std::string& pluginUri, double sampleRate, int maxBlockSize)
    : implementation (std::make_unique<Implementation>())
{
    auto& self = *implementation;
    self.world = lilv_world_new();

    // A bundle URI must name a directory, so a trailing slash is added; an empty folder becomes
    // "/".
    auto folder = bundleFolder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    auto* bundle = lilv_new_file_uri (self.world, nullptr, folder.c_str());
    // Only this bundle is loaded and no system path is searched, so a plug-in installed elsewhere
    // is never picked by mistake.
    lilv_world_load_bundle (self.world, bundle);
    lilv_node_free (bundle);

    auto* uri = lilv_new_uri (self.world, pluginUri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (self.world), uri);
    lilv_node_free (uri);
    // Here the instance stays null, so run() does nothing and the destructor frees only the world.
    if (plugin == nullptr)
    {
        loadError = "the bundle " + bundleFolder + " has no plug-in " + pluginUri;
        return;
    }

    // Maps through the same table the plug-in receives, so host and plug-in agree on every number.
    const auto id = [&self] (const char* name) { return UridMap::map (&self.urids, name); };
    self.sequenceType = id (LV2_ATOM__Sequence);
    self.chunkType = id (LV2_ATOM__Chunk);
    self.midiType = id (LV2_MIDI__MidiEvent);

    self.maxBlock = self.nominalBlock = maxBlockSize;
    self.rate = (float) sampleRate;
    // The all-zero entry ends the options array. Each value pointer refers into self, and the
    // vector is never resized later, so options.data() stays valid.
    self.options = {
        { LV2_OPTIONS_INSTANCE, 0, id (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), id (LV2_ATOM__Int), &self.minBlock },
        { LV2_OPTIONS_INSTANCE, 0, id (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), id (LV2_ATOM__Int), &self.maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, id (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), id (LV2_ATOM__Int), &self.nominalBlock },
        { LV2_OPTIONS_INSTANCE, 0, id (LV2_PARAMETERS__sampleRate), sizeof (float), id (LV2_ATOM__Float), &self.rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    self.mapFeatureEntry = { LV2_URID__map, &self.mapFeature };
    self.optionsFeatureEntry = { LV2_OPTIONS__options, self.options.data() };
    self.boundedBlockEntry = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The feature list handed to lilv must end with a null pointer.
    self.features = { &self.mapFeatureEntry, &self.optionsFeatureEntry, &self.boundedBlockEntry, nullptr };

    self.instance = lilv_plugin_instantiate (plugin, sampleRate, self.features.data());
    if (self.instance == nullptr)
    {
        loadError = "the plug-in " + pluginUri + " did not instantiate";
        return;
    }

    auto* audioClass = lilv_new_uri (self.world, LILV_URI_AUDIO_PORT);
    auto* atomClass = lilv_new_uri (self.world, LILV_URI_ATOM_PORT);
    auto* controlClass = lilv_new_uri (self.world, LILV_URI_CONTROL_PORT);
    auto* inputClass = lilv_new_uri (self.world, LILV_URI_INPUT_PORT);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    // Indexed by port index and never resized after ports are connected, so every connected
    // address stays valid.
    self.controls.assign (numPorts, 0.0f);
    self.midiInput.assign (atomBufferBytes / sizeof (uint64_t), 0);

    std::vector<std::pair<uint32_t, size_t>> audioPorts;
    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const auto isInput = lilv_port_is_a (plugin, port, inputClass);

        // Each audio output gets a buffer of maxBlockSize frames, which is why run() must not be
        // asked for more.
        if (lilv_port_is_a (plugin, port, audioClass) && ! isInput)
        {
            audioPorts.emplace_back (index, audioOutputs.size());
            audioOutputs.emplace_back ((size_t) maxBlockSize, 0.0f);
        }
        else if (lilv_port_is_a (plugin, port, atomClass) && isInput && midiInputPort < 0)
        {
            // Only the first atom input receives the MIDI sequence.
            midiInputPort = (int) index;
            lilv_instance_connect_port (self.instance, index, self.midiInput.data());
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            // Later atom inputs land here as well and are treated as outputs.
            self.atomOutputPorts.push_back ((int) index);
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            self.controls[index] = std::isnan (defaults[index]) ? 0.0f : defaults[index];
            lilv_instance_connect_port (self.instance, index, &self.controls[index]);
        }
        else if (! lilv_port_is_a (plugin, port, audioClass))
        {
            // The loop carries on, so the last unconnectable port decides the message and
            // activation is skipped.
            loadError = "port " + std::to_string (index) + " is of a kind this host does not connect";
        }
        else
        {
            // Reached only by audio inputs, because audio outputs were taken by the first branch.
            loadError = "the plug-in has an audio input";
        }
    }

    // Connected once the vector holding them no longer moves.
    for (const auto& [index, channel] : audioPorts)
        lilv_instance_connect_port (self.instance, index, audioOutputs[channel].data());
    // One contiguous 8192-byte slice per atom port, assigned once so the connected pointers stay
    // valid.
    self.atomOutput.assign (self.atomOutputPorts.size() * atomBufferBytes / sizeof (uint64_t), 0);
    for (size_t k = 0; k < self.atomOutputPorts.size(); ++k)
        lilv_instance_connect_port (self.instance, (uint32_t) self.atomOutputPorts[k],
                                    self.atomOutput.data() + k * atomBufferBytes / sizeof (uint64_t));

    for (auto* node : { audioClass, atomClass, controlClass, inputClass })
        lilv_node_free (node);

    // An instance with any unconnected port is never activated or run.
    if (loadError.empty())
        lilv_instance_activate (self.instance);
}

Lv2TestHost::~Lv2TestHost() = default;

void Lv2TestHost::run (int numFrames, const std::vector<MidiEvent>& events)
{
    auto& self = *implementation;
    if (self.instance == nullptr || ! loadError.empty())
        return;

    // The input: a sequence of MIDI events, each padded to 8 bytes.
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (self.midiInput.data());
    sequence->atom.type = self.sequenceType;
    // The sequence size counts the unit/pad body header plus each event; the outer LV2_Atom header
    // is not counted.
    sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    // Events begin right after the sequence header.
    auto* write = reinterpret_cast<uint8_t*> (sequence + 1);
    for (const auto& event : events)
    {
        // A 3-byte message pads to 8 bytes, plus the 16-byte event header, making 24 bytes.
        const auto eventBytes = (uint32_t) sizeof (LV2_Atom_Event) + ((event.size + 7u) & ~7u);
        // The first event that would overflow the buffer is dropped along with every later one.
        // With 16 header bytes, 340 three-byte events fit: 16 + 340 × 24 = 8176, and one more
        // would need 8200.
        if (sizeof (LV2_Atom) + sequence->atom.size + eventBytes > atomBufferBytes)
            break;
        auto* atomEvent = reinterpret_cast<LV2_Atom_Event*> (write);
        // Zeroes the padding after the message bytes as well.
        std::memset (atomEvent, 0, eventBytes);
        atomEvent->time.frames = event.frame;
        atomEvent->body.type = self.midiType;
        atomEvent->body.size = event.size;
        std::memcpy (atomEvent + 1, event.bytes, event.size);
        write += eventBytes;
        sequence->atom.size += eventBytes;
    }

    // Outputs: an empty chunk of the buffer's capacity, for the plug-in to fill.
    for (size_t k = 0; k < self.atomOutputPorts.size(); ++k)
    {
        auto* out = reinterpret_cast<LV2_Atom*> (self.atomOutput.data() + k * atomBufferBytes / sizeof (uint64_t));
        // A chunk whose size is the free space tells the plug-in how much it may write. It is
        // reset every block because the plug-in overwrites it with its output.
        out->type = self.chunkType;
        out->size = (uint32_t) (atomBufferBytes - sizeof (LV2_Atom));
    }

    lilv_instance_run (self.instance, (uint32_t) numFrames);
}
