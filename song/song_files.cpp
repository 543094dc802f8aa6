#include "song/song_files.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "song/dos_file.h"
#include "song/history.h"
#include "sound/sequencer.h"
#include "sound/voices.h"
#include "tui/colours.h"
#include "tui/dialogs.h"
#include "tui/fields.h"
#include "tui/screen.h"

namespace tb {

namespace {

void releaseEngineBlock(int slot, SampleBlock* block) {
    detachSample(slot);
    freeSampleBlock(block);
}

}  // namespace

const SampleBlockOps engineSampleBlocks = {&allocateSampleBlock, &attachSample,
                                           &releaseEngineBlock};

namespace {

uint64_t filedCount = 0;
std::string filedFolder;

void noteFiledHere() {
    ++filedCount;
    if (!dos::currentDirectory(filedFolder)) filedFolder.clear();
}

void setSongFileName(const char* name) {
    std::memset(song.songFileName, 0, sizeof song.songFileName);
    std::memcpy(song.songFileName, name, strnlen(name, sizeof song.songFileName - 1));
}

// The load confirmation: 1 for yes, 0 for no.
int askLoad(const char* fileName) {
    drawBox(14, 8, 52, 8);
    setColor(ATTR_DIALOG);
    printAt(16, 9, "Loading song:");
    printAt(30, 9, fileName);
    printAt(16, 11, "All  data  of  the current song will be erased!!!");
    printAt(16, 12, "Do You really want to load the file?");
    return waitYesNo(26, 42, 14);
}

}  // namespace

int loadSong(const char* fileName) {
    if (fileName[0] == 0) return 0;
    copyScreenPage(0, 1);
    if (!askLoad(fileName)) {
        copyScreenPage(1, 0);
        return 0;
    }

    const int handle = dos::open(fileName, dos::OpenMode::Read);
    DosFileInput input(handle);
    const SongHeader header = readTnbHeader(input);
    const auto finish = [&](int result) {
        if (handle >= 0) dos::close(handle);
        copyScreenPage(1, 0);
        return result;
    };

    switch (checkTnbHeader(header)) {
        case TnbHeaderCheck::NotTnb:
            showMessage(fileName, "", "This file is no TNB-file!!!", "");
            return finish(0);
        case TnbHeaderCheck::BadVersion:
            showMessage(fileName, "", "The version of this TNB-file", "is not supported!!!");
            return finish(0);
        case TnbHeaderCheck::Ok:
            break;
    }

    // From here on the song is replaced, even if memory runs out half-way: nothing of the old
    // one can come back into it.
    songHistory.clear();
    setSongFileName(fileName);
    TnbShortfall shortfall;
    if (readTnbSong(input, header, song, engineSampleBlocks, &shortfall) ==
        TnbReadResult::OutOfMemory) {
        showMessage(fileName, "", "File is too big!!!", "Buy some more RAM!!!");
        setSongFileName("NONAME");
        // The reader has put the tempo back to the default; the sequencer must follow it.
        setTempo(song.header.tempo);
        return finish(0);
    }
    setTempo(song.header.tempo);
    notifySamplesChanged();
    noteFiledHere();
    if (shortfall.endedEarly) {
        // What is there is loaded; a save would make the loss for good, so the user is told.
        char cut[40];
        if (shortfall.tableCut) {
            std::snprintf(cut, sizeof cut, "Its samples are lost!!!");
        } else if (shortfall.samplesCut == 1) {
            std::snprintf(cut, sizeof cut, "1 sample was cut short!!!");
        } else {
            std::snprintf(cut, sizeof cut, "%d samples were cut short!!!", shortfall.samplesCut);
        }
        showMessage(fileName, "", "This file ended early:", cut);
    }
    return finish(1);
}

namespace {

constexpr int NAME_WIDTH = 8;

// A name as the save dialog shows it: up to its first "." and at most 8 characters.
void cutName(const char* name, char (&cut)[NAME_WIDTH + 1]) {
    int n = 0;
    while (n < NAME_WIDTH && name[n] != 0 && name[n] != '.') {
        cut[n] = name[n];
        ++n;
    }
    cut[n] = 0;
}

// Writes the prepared Song to a new file beside fileName and moves it into place once every
// byte is written and on the disk; on any failure the old file stays as it was.
bool writeSongFile(const char* fileName) {
    const char* end = fileName;
    for (const char* p = fileName; *p != 0; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') end = p + 1;
    std::string temporary;
    const int handle = dos::createTemporary(std::string(fileName, end).c_str(), temporary);
    if (handle < 0) return false;
    DosFileOutput output(handle);
    bool written = writeTnbSong(output, song) && dos::commit(handle);
    written = dos::close(handle) && written;
    if (written && dos::rename(temporary.c_str(), fileName)) return true;
    dos::remove(temporary.c_str());
    return false;
}

}  // namespace

void saveSong() {
    copyScreenPage(0, 1);
    drawBox(20, 10, 40, 5);
    setColor(ATTR_KEY_LINE);
    printAt(0, 24,
            "                                                                                ");
    printAt(0, 24, "  ESC = Cancel  |  RETURN = Input");
    setColor(ATTR_DIALOG);
    printAt(22, 11, "Saving song");
    printAt(22, 13, "Filename:         .TNB");

    char name[NAME_WIDTH + 1];
    cutName(song.songFileName, name);
    const int confirmed = textEdit(32, 13, name, NAME_WIDTH);
    char edited[NAME_WIDTH + 1];
    cutName(name, edited);
    const auto stop = [] { copyScreenPage(1, 0); };
    if (!confirmed || edited[0] == 0) return stop();

    char fileName[NAME_WIDTH + 5];
    std::snprintf(fileName, sizeof fileName, "%s.TNB", edited);
    prepareTnbHeader(song);

    uint8_t attributes;
    const bool exists = dos::getAttributes(fileName, attributes);
    if (exists && (attributes & dos::ATTR_READ_ONLY)) {
        showMessage(fileName, "", "This file is READONLY.", "You cannot write it!");
        return stop();
    }
    // Only a song file may be replaced: a device, a pipe or a directory under the name (or at
    // the end of a link of that name) is no file to overwrite, and the rename would put a
    // regular file in its place.
    if (exists && (attributes & (dos::ATTR_SYSTEM | dos::ATTR_DIRECTORY | dos::ATTR_VOLUME))) {
        showMessage(fileName, "", "Error while writing!!!", "File not saved!!!");
        return stop();
    }
    const int existing = dos::open(fileName, dos::OpenMode::ReadWrite);
    if (existing >= 0) {
        dos::close(existing);
        if (!askYesNo(fileName, "", "This file already exists.", "Overwrite?")) return stop();
    }

    if (!writeSongFile(fileName)) {
        showMessage(fileName, "", "Error while writing!!!", "File not saved!!!");
        return stop();
    }
    // The name as the directory lists it (upper case, or the alias of a host name), so the
    // page shows the same name beside the drive as in its list.
    dos::FindData listed;
    setSongFileName(dos::findFirst(fileName, 0, listed) ? listed.name : fileName);
    noteFiledHere();
    stop();
}

uint64_t songFiledCount() {
    return filedCount;
}

void noteSongFiled() {
    ++filedCount;
    filedFolder.clear();
}

const std::string& songFolder() {
    return filedFolder;
}

bool loadRecoveredSong(std::span<const uint8_t> bytes, const char* name,
                       const std::string& folder) {
    MemoryInput input(bytes);
    const SongHeader header = readTnbHeader(input);
    bool loaded = checkTnbHeader(header) == TnbHeaderCheck::Ok &&
                  readTnbSong(input, header, song, engineSampleBlocks) == TnbReadResult::Ok;
    if (loaded) {
        setSongFileName(name);
    } else {
        releaseSongBlocks(song, engineSampleBlocks);
        setNewSong(song);
    }
    setTempo(song.header.tempo);
    notifySamplesChanged();
    // Not what a file of its name holds: the Song is as unsaved as it was, and belongs where
    // it was.
    filedFolder = loaded ? folder : std::string();
    return loaded;
}

}  // namespace tb
