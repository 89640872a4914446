# Everything that differs between operating systems lives here, so the rest of
# the build reads the same on every platform.

if(APPLE)
    set(MORVANTIS_PLUGIN_FORMATS AU VST3 Standalone)
elseif(UNIX)
    set(MORVANTIS_PLUGIN_FORMATS VST3 LV2 Standalone)
else()
    set(MORVANTIS_PLUGIN_FORMATS VST3 Standalone)
endif()

# Bind every symbol at load time and make the relocation tables read-only afterwards, as
# Debian builds its own packages.
if(UNIX AND NOT APPLE)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

# Linux users get a Debian package (cmake/DebianPackage.cmake) where the tools to make it exist.
find_program(MORVANTIS_DPKG_DEB dpkg-deb)
if(UNIX AND NOT APPLE AND MORVANTIS_DPKG_DEB)
    set(MORVANTIS_DEBIAN_PACKAGE ON)
else()
    set(MORVANTIS_DEBIAN_PACKAGE OFF)
endif()

# On x86-64 the engine's hot loops are compiled a second time for AVX2, and the widest path the
# processor runs is picked when the plug-in loads (plugin/synth/SoundKernels); the baseline
# stays SSE2, so the binaries run on any x86-64 processor.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(MORVANTIS_AVX2_KERNELS ON)
else()
    set(MORVANTIS_AVX2_KERNELS OFF)
endif()

# On Linux the Standalone app plays through JACK (jackd, or PipeWire's JACK) with a device type
# of its own that also carries a JACK MIDI port (plugin/standalone/JackAudioDeviceType). It loads
# libjack at run time, so the build needs only JACK's headers and the app starts without JACK.
if(UNIX AND NOT APPLE)
    set(MORVANTIS_JACK ON)
else()
    set(MORVANTIS_JACK OFF)
endif()

# Hosts store this URI in their projects: it must never change.
set(MORVANTIS_LV2_URI "https://morvantis.audio/plugins/morvantis-synth")

# The editor asks the X server whether it offers an OpenGL 3.2 core context before it
# attaches one (JUCE itself loads X11 at run time, so the plug-in links it for that).
function(morvantis_link_platform_libraries target)
    if(UNIX AND NOT APPLE)
        find_package(X11 REQUIRED)
        find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
        target_link_libraries(${target} PRIVATE X11::X11 OpenGL::GLX)
    endif()
endfunction()
