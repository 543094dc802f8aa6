// The WAV and AIFF readers and the wider reader through libsndfile over arbitrary bytes, as the
// import calls them. Besides the sanitizers' checks, whatever they accept
// must be a consistent sample: block and slot agree, a loop lies inside it with its tail.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "samples/sample_reader.h"
#include "samples/sound_file_reader.h"

namespace {

// Far more than any seed needs, far less than the sizes a crafted header can claim.
constexpr uint32_t LARGEST = 1 << 22;

void* allocateBuffer(uint32_t size) {
    return size > LARGEST ? nullptr : std::malloc(size + 1);
}
void freeBuffer(void* buffer) {
    std::free(buffer);
}
tb::SampleBlock* allocateBlock(uint32_t length) {
    if (length > LARGEST) return nullptr;
    return static_cast<tb::SampleBlock*>(std::malloc(length + sizeof(tb::SampleBlock)));
}
constexpr tb::ImportMemory memory = {&allocateBuffer, &freeBuffer, &allocateBlock};

void check(const tb::SampleSlot& slot, const tb::SampleBlock* block) {
    if (block->length != slot.length || slot.name[0] != 0) std::abort();
    if (slot.loopStart < 0) {
        if (block->loops != 0 || block->loopStart != 0) std::abort();
        return;
    }
    if (block->loops != 1 || block->loopStart != static_cast<uint32_t>(slot.loopStart) ||
        uint64_t{block->loopStart} + 32 >= slot.length)
        std::abort();
    // Every byte of the sample is written: reading them all lets the sanitizers see it.
    unsigned sum = 0;
    for (uint32_t i = 0; i < block->length; ++i) sum += block->data()[i];
    if (sum == UINT32_MAX) std::abort();
}

// Every reader in one form: the wider one also needs the file's size.
using Reader = tb::ImportFailure (*)(tb::ByteInput&, uint64_t, tb::SampleSlot&, tb::SampleBlock*&,
                                     const tb::ImportMemory&);
constexpr Reader READERS[] = {
    [](tb::ByteInput& input, uint64_t, tb::SampleSlot& slot, tb::SampleBlock*& block,
       const tb::ImportMemory& memory) { return tb::readWav(input, slot, block, memory); },
    [](tb::ByteInput& input, uint64_t, tb::SampleSlot& slot, tb::SampleBlock*& block,
       const tb::ImportMemory& memory) { return tb::readAiff(input, slot, block, memory); },
    &tb::readSoundFile,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (Reader reader : READERS) {
        tb::MemoryInput input({data, size});
        tb::SampleSlot slot = {};
        slot.loopStart = -1;
        tb::SampleBlock* block = nullptr;
        const tb::ImportFailure failure = reader(input, size, slot, block, memory);
        if ((failure == tb::ImportFailure::None) != (block != nullptr)) std::abort();
        if (block != nullptr) check(slot, block);
        std::free(block);
    }
    return 0;
}
