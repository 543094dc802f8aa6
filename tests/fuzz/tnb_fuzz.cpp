// The TNB reader over arbitrary bytes. Besides the sanitizers' checks, whatever it accepts must
// write out and read back to the same file: a second save of a loaded song changes nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "song/tnb_format.h"

namespace {

// Far more than any seed needs, far less than the lengths a crafted slot can claim.
constexpr uint32_t LARGEST_BLOCK = 1 << 20;

tb::SampleBlock* allocate(uint32_t length) {
    if (length > LARGEST_BLOCK) return nullptr;
    return static_cast<tb::SampleBlock*>(std::malloc(length + sizeof(tb::SampleBlock)));
}
void attach(int, tb::SampleBlock*) {}
void release(int, tb::SampleBlock* block) {
    std::free(block);
}
constexpr tb::SampleBlockOps ops = {&allocate, &attach, &release};

void releaseAll(tb::Song& song) {
    tb::releaseSongBlocks(song, ops);
}

std::vector<uint8_t> save(tb::Song& song) {
    tb::prepareTnbHeader(song);
    tb::MemoryOutput out;
    if (!tb::writeTnbSong(out, song)) std::abort();
    return out.bytes();
}

bool load(std::span<const uint8_t> bytes, tb::Song& song) {
    tb::MemoryInput input(bytes);
    const tb::SongHeader header = tb::readTnbHeader(input);
    if (tb::checkTnbHeader(header) != tb::TnbHeaderCheck::Ok) return false;
    return tb::readTnbSong(input, header, song, ops) == tb::TnbReadResult::Ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto first = std::make_unique<tb::Song>();
    static auto second = std::make_unique<tb::Song>();
    tb::setNewSong(*first);
    tb::setNewSong(*second);
    if (load({data, size}, *first)) {
        const std::vector<uint8_t> saved = save(*first);
        if (!load(saved, *second)) std::abort();
        if (save(*second) != saved) std::abort();
    }
    releaseAll(*first);
    releaseAll(*second);
    return 0;
}
