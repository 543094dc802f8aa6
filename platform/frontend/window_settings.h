// What the window remembers between runs: its size and whether it was fullscreen, in a small
// text file of the user's configuration folder. The file is read as untrusted text: anything
// damaged, missing or out of place gives the defaults, never an error.
//
// The format, one setting a line (lines starting with # and unknown names are skipped):
//   width=1280       the window's size in the desktop's coordinates, both or neither
//   height=800
//   fullscreen=no    yes or no
#pragma once

#include <string>
#include <string_view>

namespace tb {

struct WindowSettings {
    int width = 0;  // 0 when the file gave no size
    int height = 0;
    bool fullscreen = false;
    bool operator==(const WindowSettings&) const = default;
};

// $XDG_CONFIG_HOME/tonebird/window.conf, else ~/.config/tonebird/window.conf; empty when
// neither names an absolute folder.
std::string windowSettingsPath();

WindowSettings parseWindowSettings(std::string_view text);
std::string formatWindowSettings(const WindowSettings& settings);

// The defaults when the file is missing, is not a plain file, is larger than such a file can
// be, or does not read as settings.
WindowSettings readWindowSettings(const std::string& path);
// Writes a new file beside the old one and renames it over it, making the folders as needed;
// on failure the old file is as it was, and error says why.
bool writeWindowSettings(const std::string& path, const WindowSettings& settings,
                         std::string& error);

// The program's other settings, one name=value a line, in settings.conf beside the window's
// file (empty when there is no folder for it); read and replaced the same careful way:
//   audio_buffer=128   the audio device's buffer in frames, as it grew on this machine
std::string programSettingsPath();
// A small settings file's text; empty when it is missing, not a plain file or too large.
std::string readSettingsText(const std::string& path);
// Writes text beside the file and renames it over it, making the folders as needed.
bool replaceSettingsFile(const std::string& path, const std::string& text, std::string& error);
// The last value of name in the text (empty when it has none), and the text with name set to
// value, its other lines kept.
std::string settingValue(std::string_view text, std::string_view name);
std::string withSetting(std::string_view text, std::string_view name, std::string_view value);
bool writeSetting(const std::string& path, std::string_view name, std::string_view value,
                  std::string& error);

// The size a window gets on a desktop: the saved size held within the minimum and the desktop,
// or the default when none was saved.
struct WindowSize {
    int width;
    int height;
};
WindowSize fitWindowSize(const WindowSettings& saved, WindowSize desktop, WindowSize minimum,
                         WindowSize fallback);

}  // namespace tb
