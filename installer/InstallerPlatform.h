#pragma once

#include <filesystem>
#include <string>

/** The installer's only operating-system specific file code. */
namespace morvantis::platform
{

/** Renames from -> to, failing (instead of replacing) if `to` exists, with the check
    and the rename as one step so nothing can slip in between. On failure returns the
    system's error number (EEXIST for an existing target; EINVAL or ENOTSUP where the
    file system cannot do it in one step, as NFS, FUSE and some encrypted homes).
*/
int renameWithoutReplacing (const std::filesystem::path& from, const std::filesystem::path& to);

/** The same promise for file systems that refuse the one-step form: the target name
    is claimed first by a step that cannot replace (a hard link for a file, a new empty
    folder for a folder), and only then is the source moved onto the claimed name.
    Returns 0 or the system's error number (EEXIST if the target exists).
*/
int renameByClaimingTarget (const std::filesystem::path& from, const std::filesystem::path& to);

/** The folders the two bundles go to and the one "Show plug-in folders" opens, under home. */
struct PluginFolders
{
    std::filesystem::path instrumentFolder; // LV2 on Linux, AU components on macOS
    std::filesystem::path vst3Folder;
    std::filesystem::path shownFolder;
};

PluginFolders pluginFoldersUnder (const std::filesystem::path& home);

/** Bundle names inside the installer's resources, in install order. */
inline constexpr const char* instrumentBundleName =
#if defined(__APPLE__)
    "Morvantis Synth.component";
#else
    "Morvantis Synth.lv2";
#endif
inline constexpr const char* vst3BundleName = "Morvantis Synth.vst3";

/** The window's texts that name a format or a platform. */
struct InstallerTexts
{
    const char* versionLine;
    const char* description;
    const char* ready;
    const char* installing;
    const char* missingBundle;
};

inline constexpr InstallerTexts texts {
#if defined(__APPLE__)
    "COSMIC AU + VST3 INSTALLER  \u2022  VERSION 0.2",
    "Install all 114 Morvantis Synth presets and the space reverb engine for Logic Pro, Ableton Live, FL Studio, Cubase, Reaper and other macOS hosts.",
    "Ready to install AU and VST3 into your user plug-in folders.",
    "Installing AU and VST3 plug-ins\u2026",
    "The bundled AU or VST3 plug-in could not be found. Please download a fresh installer.",
#else
    "COSMIC LV2 + VST3 INSTALLER  \u2022  VERSION 0.2",
    "Install all 114 Morvantis Synth presets and the space reverb engine for Ardour, Bitwig Studio, Reaper, Qtractor, Carla and other Linux hosts.",
    "Ready to install LV2 and VST3 into your user plug-in folders.",
    "Installing LV2 and VST3 plug-ins\u2026",
    "The bundled LV2 or VST3 plug-in could not be found. Please download a fresh installer.",
#endif
};

} // namespace morvantis::platform
