#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

namespace morvantis
{

/** The JACK client library, loaded when first asked for (dlopen of libjack.so.0, as jackd2 and
    PipeWire's JACK both install it), never linked: the app starts and plays through ALSA on a
    machine without JACK. Only the declarations of <jack/jack.h> are used, for the types.

    get() is thread-safe; the functions are JACK's own, with JACK's threading rules.
*/
struct JackLibrary
{
    decltype (&::jack_client_open) clientOpen;
    decltype (&::jack_client_close) clientClose;
    decltype (&::jack_get_client_name) getClientName;
    decltype (&::jack_activate) activate;
    decltype (&::jack_deactivate) deactivate;
    decltype (&::jack_get_sample_rate) getSampleRate;
    decltype (&::jack_get_buffer_size) getBufferSize;
    decltype (&::jack_set_process_callback) setProcessCallback;
    decltype (&::jack_set_buffer_size_callback) setBufferSizeCallback;
    decltype (&::jack_set_sample_rate_callback) setSampleRateCallback;
    decltype (&::jack_set_xrun_callback) setXrunCallback;
    decltype (&::jack_on_info_shutdown) onInfoShutdown;
    decltype (&::jack_set_error_function) setErrorFunction;
    decltype (&::jack_set_info_function) setInfoFunction;
    decltype (&::jack_port_register) portRegister;
    decltype (&::jack_port_get_buffer) portGetBuffer;
    decltype (&::jack_port_name) portName;
    decltype (&::jack_port_by_name) portByName;
    decltype (&::jack_port_flags) portFlags;
    decltype (&::jack_port_type) portType;
    decltype (&::jack_get_ports) getPorts;
    decltype (&::jack_connect) connect;
    decltype (&::jack_free) free;
    decltype (&::jack_midi_get_event_count) midiGetEventCount;
    decltype (&::jack_midi_event_get) midiEventGet;

    /** The library, or nullptr where it is not installed (or lacks a function we use). */
    static const JackLibrary* get();
};

} // namespace morvantis
