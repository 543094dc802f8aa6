#include "samples/sample_import.h"

#include <cstring>
#include <span>

#include "platform/dos/dos.h"
#include "platform/machine/pc.h"
#include "samples/sample_reader.h"
#include "samples/sound_file_reader.h"
#include "song/dos_file.h"
#include "song/song.h"
#include "sound/voices.h"
#include "tui/dialogs.h"

namespace tb {

namespace {

// The read buffer comes from the same heap as the blocks, so a file too big for the program's
// memory is refused instead of pushing the host into swap.
const ImportMemory engineMemory = {&heapAllocate, &heapFree, &allocateSampleBlock};

using Reader = ImportFailure (*)(ByteInput&, SampleSlot&, SampleBlock*&, const ImportMemory&);

// A refusal for what kind of file it is, which the wider reader may still read. A file too big
// for memory stays refused, and so does one that the wider reader cannot read either: that is
// a broken file, and the first reader's message tells what is wrong with it.
bool refusedForKind(ImportFailure failure) {
    return failure != ImportFailure::None && failure != ImportFailure::TooBig;
}

uint64_t fileSize(int handle) {
    const int64_t end = dos::seek(handle, 0, dos::Origin::End);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

// reader nullptr: the wider reader alone.
int importWith(Reader reader, const char* fileName, int slot) {
    if (slot < 0 || slot >= SLOT_COUNT) return 0;
    SampleSlot& target = song.sampleTable[slot];
    const int handle = dos::open(fileName, dos::OpenMode::Read);
    DosFileInput input(handle);
    SampleBlock* block = nullptr;
    ImportFailure failure =
        reader != nullptr ? reader(input, target, block, engineMemory) : ImportFailure::Unreadable;
    if (refusedForKind(failure) && handle >= 0) {
        const ImportFailure wider =
            readSoundFile(input, fileSize(handle), target, block, engineMemory);
        if (wider != ImportFailure::Unreadable) failure = wider;
    }
    if (handle >= 0) dos::close(handle);
    if (failure != ImportFailure::None) {
        const ImportMessage message = importMessage(failure);
        showMessage(fileName, "", message.line3, message.line4);
        return 0;
    }
    std::memset(target.name, 0, sizeof target.name);
    std::strncpy(target.name, fileName, sizeof target.name - 1);
    // The block is complete before the driver can see it.
    song.sampleBlocks[slot] = block;
    attachSample(slot, block);
    notifySamplesChanged();
    return 1;
}

}  // namespace

int importSampleFile(const char* fileName, int slot) {
    const size_t length = std::strlen(fileName);
    if (length == 0) return 0;
    // The kinds behind WAV and AIFF first, so that a CAF file is not taken for an AIFF one;
    // each pattern is "*" and the extension with its dot.
    if (const char* dot = std::strrchr(fileName, '.'))
        for (const char* pattern : std::span(SAMPLE_FILE_PATTERNS).subspan(2))
            if (std::strcmp(pattern + 1, dot) == 0) return importSoundFile(fileName, slot);
    switch (fileName[length - 1]) {
        case 'V':
            return importWav(fileName, slot);
        case 'F':
            return importAiff(fileName, slot);
        default:
            return 0;
    }
}

int importWav(const char* fileName, int slot) {
    return importWith(&readWav, fileName, slot);
}

int importAiff(const char* fileName, int slot) {
    return importWith(&readAiff, fileName, slot);
}

int importSoundFile(const char* fileName, int slot) {
    return importWith(nullptr, fileName, slot);
}

}  // namespace tb
