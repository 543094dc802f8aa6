// The program's outermost loop: start-up, the page loop over the four pages, shut-down.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "arranger/song_page.h"
#include "menu/page_code.h"
#include "platform/session/recovery_store.h"
#include "samples/samples_page.h"
#include "sequence/sequence_page.h"
#include "song/file_page.h"

namespace tb {

// The four page objects, built in this order before the shell runs and destroyed in reverse
// after it has returned; a member whose construction failed is not destroyed.
struct Pages {
    SequencePage sequencePage;
    FilePage filePage;
    SongPage songPage;
    SamplesPage samplesPage;
};

// The drive and directory the program was started in, given back at the end. The directory
// is as long as the host's current path, so the way back never lands somewhere else.
extern std::string startDirectory;
extern unsigned startDrive;
// The page that ran last (1-4), run again after the about box and a refused exit.
extern PageCode previousPage;

// The page switch: runs pages by their codes, shows the about box and the exit question, and
// returns once the end is confirmed. runPage runs the page of a code 1-4 and gives its result.
void switchPages(const std::function<PageCode(PageCode)>& runPage);

// Runs the program on the current console from start-up to shut-down; returns once the user
// has confirmed the end. noAudioDevice is why the host's audio device did not open, when it
// did not; the start-up shows it in a box. With an open recovery store the song's recovery
// copy is kept there, and an unfinished one of an earlier run offered back at the start. An
// end asked for by a signal (see platform/session/ending.h) is carried out at the program's
// next look at its input, after the copy.
void runShell(Pages& pages, const std::optional<std::string>& noAudioDevice = std::nullopt,
              RecoveryStore* recoveryStore = nullptr);

}  // namespace tb
