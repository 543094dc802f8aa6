// Start-up and shut-down of the sound engine: settings, driver, timer and sequencer clock.
#pragma once

#include <filesystem>

namespace tb {

void startSoundEngine();
void stopSoundEngine();

// Where start-up looks for "sb.drv": in the current folder first, then in the program's own
// folder, so that it sounds wherever the user starts it. When neither has it, the plain name,
// for the loader to report.
std::filesystem::path findDriverFile(const std::filesystem::path& currentFolder,
                                     const std::filesystem::path& programFolder);

}  // namespace tb
