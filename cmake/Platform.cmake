# Everything that differs between operating systems lives here, so the rest of
# the build reads the same on every platform.

if(APPLE)
    set(MORVANTIS_PLUGIN_FORMATS AU VST3 Standalone)
elseif(UNIX)
    set(MORVANTIS_PLUGIN_FORMATS VST3 LV2 Standalone)
else()
    set(MORVANTIS_PLUGIN_FORMATS VST3 Standalone)
endif()

# Hosts store this URI in their projects: it must never change.
set(MORVANTIS_LV2_URI "https://morvantis.audio/plugins/morvantis-synth")
