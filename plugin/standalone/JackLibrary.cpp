#include "standalone/JackLibrary.h"

#include <dlfcn.h>

#include <type_traits>

namespace morvantis
{
namespace
{
// libjack prints to stderr whenever a client cannot reach a server, which is every start of the
// app on a machine where JACK is installed but not running: the app says what matters itself.
void ignoreJackMessage (const char*) {}

bool load (JackLibrary& jack)
{
    void* handle = dlopen ("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        handle = dlopen ("libjack.so", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return false;

    bool complete = true;
    const auto resolve = [&] (auto& function, const char* name)
    {
        function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (handle, name));
        complete = complete && function != nullptr;
    };

    resolve (jack.clientOpen, "jack_client_open");
    resolve (jack.clientClose, "jack_client_close");
    resolve (jack.getClientName, "jack_get_client_name");
    resolve (jack.activate, "jack_activate");
    resolve (jack.deactivate, "jack_deactivate");
    resolve (jack.getSampleRate, "jack_get_sample_rate");
    resolve (jack.getBufferSize, "jack_get_buffer_size");
    resolve (jack.setProcessCallback, "jack_set_process_callback");
    resolve (jack.setBufferSizeCallback, "jack_set_buffer_size_callback");
    resolve (jack.setSampleRateCallback, "jack_set_sample_rate_callback");
    resolve (jack.setXrunCallback, "jack_set_xrun_callback");
    resolve (jack.onInfoShutdown, "jack_on_info_shutdown");
    resolve (jack.setErrorFunction, "jack_set_error_function");
    resolve (jack.setInfoFunction, "jack_set_info_function");
    resolve (jack.portRegister, "jack_port_register");
    resolve (jack.portGetBuffer, "jack_port_get_buffer");
    resolve (jack.portName, "jack_port_name");
    resolve (jack.portByName, "jack_port_by_name");
    resolve (jack.portFlags, "jack_port_flags");
    resolve (jack.portType, "jack_port_type");
    resolve (jack.getPorts, "jack_get_ports");
    resolve (jack.connect, "jack_connect");
    resolve (jack.free, "jack_free");
    resolve (jack.midiGetEventCount, "jack_midi_get_event_count");
    resolve (jack.midiEventGet, "jack_midi_event_get");

    if (! complete)
    {
        dlclose (handle);
        return false;
    }

    jack.setErrorFunction (ignoreJackMessage);
    jack.setInfoFunction (ignoreJackMessage);
    return true; // kept loaded for the life of the process, as JACK's own threads may run its code
}
} // namespace

const JackLibrary* JackLibrary::get()
{
    static const JackLibrary* const library = []() -> const JackLibrary*
    {
        static JackLibrary loaded {};
        return load (loaded) ? &loaded : nullptr;
    }();
    return library;
}

} // namespace morvantis
