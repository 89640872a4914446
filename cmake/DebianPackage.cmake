# The Debian package, morvantis-synth_<version>_<arch>.deb, made by CPack from this build:
#
#   cmake --build build --target deb        (writes build/package/morvantis-synth_*.deb)
#
#   /usr/lib/vst3/Morvantis Synth.vst3       the VST3 plug-in
#   /usr/lib/lv2/Morvantis Synth.lv2         the LV2 plug-in
#   /usr/bin/morvantis-synth                 the Standalone app, with its desktop entry and icons
#   /usr/bin/morvantis-render                the offline renderer
#   /usr/share/man/man1, /usr/share/doc/morvantis-synth (copyright, changelog)
#
# The version is the project's. The package's dependencies are worked out from the binaries
# by dpkg-shlibdeps, plus the X libraries JUCE opens at run time, found by asking dpkg which
# package provides them on the build machine.

set(MORVANTIS_PACKAGE_NAME morvantis-synth)
set(MORVANTIS_PACKAGE_MAINTAINER "Morvantis Audio <support@morvantis.audio>")
set(package_files "${CMAKE_BINARY_DIR}/package-files")
set(packaging "${PROJECT_SOURCE_DIR}/packaging")

# Man pages and the changelog carry the version and are installed compressed, the way
# Debian wants them (gzip -9, no name or time stamp, so the build is reproducible).
set(compressed_files)
foreach(source morvantis-synth.1 morvantis-render.1 changelog.in)
    string(REGEX REPLACE "\\.in$" "" name "${source}")
    configure_file("${packaging}/${source}" "${package_files}/${name}" @ONLY)
    add_custom_command(OUTPUT "${package_files}/${name}.gz"
        COMMAND gzip -9nkf "${package_files}/${name}"
        DEPENDS "${package_files}/${name}"
        VERBATIM)
    list(APPEND compressed_files "${package_files}/${name}.gz")
endforeach()

add_custom_command(OUTPUT "${package_files}/icons.stamp"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${package_files}/icons"
    COMMAND morvantis-desktop-icons "${PROJECT_SOURCE_DIR}/installer/resources/MorvantisSynth.png" "${package_files}/icons"
    COMMAND ${CMAKE_COMMAND} -E touch "${package_files}/icons.stamp"
    DEPENDS morvantis-desktop-icons "${PROJECT_SOURCE_DIR}/installer/resources/MorvantisSynth.png"
    VERBATIM)

add_custom_target(morvantis_package_files ALL DEPENDS ${compressed_files} "${package_files}/icons.stamp")

# What goes where. Files are 644 and folders 755, whatever the build left them as.
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

get_target_property(vst3_bundle MorvantisSynth_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(lv2_bundle MorvantisSynth_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
install(DIRECTORY "${vst3_bundle}" DESTINATION lib/vst3 FILE_PERMISSIONS ${file_mode} DIRECTORY_PERMISSIONS ${folder_mode})
install(DIRECTORY "${lv2_bundle}" DESTINATION lib/lv2 FILE_PERMISSIONS ${file_mode} DIRECTORY_PERMISSIONS ${folder_mode})
install(PROGRAMS $<TARGET_FILE:MorvantisSynth_Standalone> DESTINATION bin RENAME morvantis-synth)
install(PROGRAMS $<TARGET_FILE:morvantis-render> DESTINATION bin)

install(FILES "${packaging}/morvantis-synth.desktop" DESTINATION share/applications PERMISSIONS ${file_mode})
install(DIRECTORY "${package_files}/icons/" DESTINATION share/icons FILE_PERMISSIONS ${file_mode} DIRECTORY_PERMISSIONS ${folder_mode})
install(FILES "${package_files}/morvantis-synth.1.gz" "${package_files}/morvantis-render.1.gz"
        DESTINATION share/man/man1 PERMISSIONS ${file_mode})
install(FILES "${packaging}/copyright" "${package_files}/changelog.gz"
        DESTINATION share/doc/${MORVANTIS_PACKAGE_NAME} PERMISSIONS ${file_mode})

# Symbol tables are of no use to the people who install the package.
find_program(MORVANTIS_STRIP NAMES strip REQUIRED)
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(GLOB_RECURSE binaries \"\${root}/lib/vst3/Morvantis Synth.vst3/*.so\" \"\${root}/lib/lv2/Morvantis Synth.lv2/*.so\")
    foreach(binary IN LISTS binaries ITEMS \"\${root}/bin/morvantis-synth\" \"\${root}/bin/morvantis-render\")
        execute_process(COMMAND \"${MORVANTIS_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note \"\${binary}\"
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR \"cannot strip \${binary}\")
        endif()
    endforeach()
")

# Libraries loaded with dlopen, which dpkg-shlibdeps cannot see: the first is needed for any
# window at all, the others give cursors and several screens (JUCE loads them), and JACK (the
# Standalone app loads it: jackd2's library, or jack1's, or PipeWire's JACK).
function(morvantis_packages_providing out_var)
    set(packages)
    foreach(soname ${ARGN})
        find_library(library_${soname} NAMES ${soname})
        if(library_${soname})
            execute_process(COMMAND dpkg-query -S "${library_${soname}}" OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE failed)
            if(NOT failed)
                string(REGEX REPLACE "[:,].*" "" owner "${owner}")
                list(APPEND packages "${owner}")
            endif()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES packages)
    list(JOIN packages ", " joined)
    set(${out_var} "${joined}" PARENT_SCOPE)
endfunction()
morvantis_packages_providing(opened_at_run_time libXext.so.6)
morvantis_packages_providing(recommended libXcursor.so.1 libXinerama.so.1 libXrandr.so.2 libXrender.so.1)
morvantis_packages_providing(jack_library libjack.so.0)
if(jack_library)
    string(APPEND recommended ", ${jack_library} | libjack0 | pipewire-jack")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${MORVANTIS_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Morvantis Audio")
set(CPACK_PACKAGE_CONTACT "${MORVANTIS_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/package")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${folder_mode})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sixteen-voice polyphonic synthesizer (VST3, LV2 and standalone)")
set(CPACK_PACKAGE_DESCRIPTION "Morvantis Synth is a sample-free polyphonic synthesizer with sixteen voices:
two unison oscillator banks (sine, saw, square, triangle and pulse, up to four
detuned and spread copies each), a sub oscillator, stereo noise, drive, a
multimode state-variable filter, an amplitude envelope, glide and a stereo
space reverb, with 114 factory programs and a resizable editor around a 3D
core.

This package holds the VST3 and LV2 plug-ins for music hosts, the standalone
app (morvantis-synth) with its desktop entry, and morvantis-render, which
renders MIDI through the instrument to WAV files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MORVANTIS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://morvantis.audio")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${opened_at_run_time}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${recommended}")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

add_custom_target(deb
    COMMAND "${CMAKE_CPACK_COMMAND}" --config "${CMAKE_BINARY_DIR}/CPackConfig.cmake"
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    COMMENT "Building the Debian package in ${CMAKE_BINARY_DIR}/package"
    VERBATIM)
add_dependencies(deb MorvantisSynth_All morvantis-render morvantis_package_files)
