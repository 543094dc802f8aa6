/*
 * Reads and writes small name=value text files in the user's configuration folder. Reading is
 * lenient: a file that cannot be opened, is not a regular one or is too large gives empty text,
 * and parsing then leaves the defaults of WindowSettings. Writing reports failure through an error
 * string, and both kinds of write end in replaceSettingsFile, which renames a finished file over
 * the old one. The window's file is written whole from its struct, while a single setting is
 * changed by reading the text, swapping its line and writing everything back.
 */
#include "platform/frontend/window_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tb {

namespace {

// Far more than the few lines the program writes; a larger file is not ours.
constexpr size_t MAX_FILE_BYTES = 4096;
// No desktop is wider or taller than this; longer numbers are not sizes.
constexpr int MAX_SIDE = 99999;

// The result is a view into the caller's text, so it lives no longer than that does. Taking off
// '\r' lets files with CRLF line ends be read.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<int> side(std::string_view text) {
    // Five digits at most, checked before the loop, keep the sum below from overflowing an int.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value == 0 || value > MAX_SIDE) return std::nullopt;
    return value;
}

// Each name=value line of a settings text, trimmed; blank lines, comments (#) and lines
// without '=' are passed over.
template <typename Setting>
void forEachSetting(std::string_view text, Setting setting) {
    while (!text.empty()) {
        // Without a final newline find gives npos, which min turns into the text's size, so end +
        // 1 below cannot wrap round. "a=1\nb=2" takes 4 characters, then the remaining 3.
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos) continue;
        // The split is at the first '=', so a value may hold more of them: "a = b=c" gives "a" and
        // "b=c".
        setting(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
    }
}

// Reads errno, so it has to run before a clean-up call such as unlink can overwrite it.
std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Each missing folder of the path, private to the user as configuration folders are.
bool makeFolders(const std::string& folder, std::string& error) {
    // The search starts at 1 to skip the root's slash: "/home/u/.config" tries "/home", "/home/u"
    // and, when no slash is left, the whole path.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = systemError("cannot make the folder", part);
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of nothing counts as failure, or the loop might never end.
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

std::string windowSettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // A relative path is ignored here as if the variable were unset, and likewise for HOME; with
    // neither usable the empty result means there is no place for settings.
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        folder = std::string(home) + "/.config";
    } else {
        return {};
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/tonebird/window.conf";
}

WindowSettings parseWindowSettings(std::string_view text) {
    std::optional<int> width, height;
    WindowSettings settings;
    forEachSetting(text, [&](std::string_view name, std::string_view value) {
        if (name == "width") {
            width = side(value);
        } else if (name == "height") {
            height = side(value);
        } else if (name == "fullscreen" && (value == "yes" || value == "no")) {
            settings.fullscreen = value == "yes";
        }
    });
    // A size counts only as a pair. The last line of a name decides, even a bad one: "width=800"
    // followed by "width=abc" leaves no width, and the height is dropped with it.
    if (width && height) {
        settings.width = *width;
        settings.height = *height;
    }
    return settings;
}

std::string formatWindowSettings(const WindowSettings& settings) {
    std::string text = "# Tonebird's window, as it was when the program last ended.\n";
    if (settings.width > 0 && settings.height > 0) {
        text += "width=" + std::to_string(settings.width) + "\n";
        text += "height=" + std::to_string(settings.height) + "\n";
    }
    text += std::string("fullscreen=") + (settings.fullscreen ? "yes" : "no") + "\n";
    return text;
}

std::string readSettingsText(const std::string& path) {
    // Not blocking: a pipe put in the file's place must not stop the start.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    struct stat info {};
    std::string text;
    // Asks about the open descriptor, not the path, so the answer holds for the very file that is
    // read.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && size_t(info.st_size) <= MAX_FILE_BYTES) {
        // One byte more than allowed shows a file that grew since it was looked at.
        char buffer[MAX_FILE_BYTES + 1];
        size_t got = 0;
        for (;;) {
            const ssize_t n = read(fd, buffer + got, sizeof buffer - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
            if (got == sizeof buffer) break;
        }
        // A full buffer of 4097 bytes means the file is too large, and it is then ignored whole
        // instead of being cut off in mid-line.
        if (got <= MAX_FILE_BYTES) text.assign(buffer, got);
    }
    close(fd);
    return text;
}

WindowSettings readWindowSettings(const std::string& path) {
    return parseWindowSettings(readSettingsText(path));
}

bool replaceSettingsFile(const std::string& path, const std::string& text, std::string& error) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        error = "no folder for " + path;
        return false;
    }
    if (!makeFolders(path.substr(0, slash), error)) return false;
    // The temporary file lies in the same folder because rename cannot cross file systems. mkstemp
    // fills in the X's in place, so the messages and unlink below use the real name.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = systemError("cannot write", temporary);
        return false;
    }
    // The contents must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file. close can still report a late write error, so it counts too.
    bool written = writeAll(fd, text) && fsync(fd) == 0;
    if (close(fd) != 0) written = false;
    if (!written) {
        error = systemError("cannot write", temporary);
        unlink(temporary.c_str());
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        error = systemError("cannot replace", path);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool writeWindowSettings(const std::string& path, const WindowSettings& settings,
                         std::string& error) {
    return replaceSettingsFile(path, formatWindowSettings(settings), error);
}

std::string programSettingsPath() {
    const std::string window = windowSettingsPath();
    if (window.empty()) return {};
    return window.substr(0, window.rfind('/') + 1) + "settings.conf";
}

std::string settingValue(std::string_view text, std::string_view name) {
    std::string value;
    forEachSetting(text, [&](std::string_view key, std::string_view given) {
        if (key == name) value = given;
    });
    // An absent name and an empty value both give an empty string; of repeated names the last
    // wins.
    return value;
}

std::string withSetting(std::string_view text, std::string_view name, std::string_view value) {
    std::string result;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::string_view kept = trimmed(line);
        const size_t equals = kept.find('=');
        // Every line that sets the name is dropped and one new line goes at the end; comments and
        // other lines stay as they were. Setting a to 3 in "a=1\n#x\na=2" gives "#x\na=3\n".
        if (!kept.empty() && kept.front() != '#' && equals != std::string_view::npos &&
            trimmed(kept.substr(0, equals)) == name)
            continue;
        result.append(line);
        result += '\n';
    }
    if (result.empty()) result = "# Tonebird's settings, one name=value a line.\n";
    result.append(name);
    result += '=';
    result.append(value);
    result += '\n';
    return result;
}

bool writeSetting(const std::string& path, std::string_view name, std::string_view value,
                  std::string& error) {
    return replaceSettingsFile(path, withSetting(readSettingsText(path), name, value), error);
}

WindowSize fitWindowSize(const WindowSettings& saved, WindowSize desktop, WindowSize minimum,
                         WindowSize fallback) {
    if (saved.width <= 0 || saved.height <= 0) return fallback;
    // The minimum is applied last, so it wins on a desktop smaller than itself. A saved 3000 x 300
    // on a 1920 x 1080 desktop with a minimum of 640 x 400 becomes 1920 x 400.
    return {std::max(minimum.width, std::min(saved.width, desktop.width)),
            std::max(minimum.height, std::min(saved.height, desktop.height))};
}

}  // namespace tb
