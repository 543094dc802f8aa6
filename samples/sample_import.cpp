#include "samples/sample_import.h"

#include <cstring>

#include "platform/dos/dos.h"
#include "platform/machine/pc.h"
#include "samples/sample_reader.h"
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

int importWith(Reader reader, const char* fileName, int slot) {
    if (slot < 0 || slot >= SLOT_COUNT) return 0;
    SampleSlot& target = song.sampleTable[slot];
    const int handle = dos::open(fileName, dos::OpenMode::Read);
    DosFileInput input(handle);
    SampleBlock* block = nullptr;
    const ImportFailure failure = reader(input, target, block, engineMemory);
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

}  // namespace tb
