// Writes the seed corpus of the TNB fuzz target: songs as the program saves them, from empty to
// several Sequences with looping and one-shot samples.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "song/tnb_format.h"

namespace {

// One zeroed allocation holds the block's header and length bytes of data. It comes from calloc,
// so it is given back with std::free, as main does.
tb::SampleBlock* newBlock(uint32_t length) {
    auto* block = static_cast<tb::SampleBlock*>(std::calloc(1, length + sizeof(tb::SampleBlock)));
    block->length = length;
    return block;
}

// Expects a slot without a block, since the pointer there is simply replaced.
void addSample(tb::Song& song, int slot, uint32_t length, int32_t loopStart) {
    tb::SampleSlot& s = song.sampleTable[slot];
    std::snprintf(s.name, sizeof s.name, "SEED%d.WAV", slot);
    s.length = length;
    s.loopStart = loopStart;
    s.rate = 22050;
    tb::SampleBlock* block = newBlock(length);
    // A saw from 128 to 191: i = 63 gives 191, i = 64 starts again at 128.
    for (uint32_t i = 0; i < length; ++i) block->data()[i] = static_cast<uint8_t>(128 + i % 64);
    song.sampleBlocks[slot] = block;
}

// The song is encoded in memory before the file is opened, so a song the writer refuses leaves an
// existing file untouched.
bool writeSeed(const std::string& path, tb::Song& song) {
    tb::prepareTnbHeader(song);
    tb::MemoryOutput out;
    if (!tb::writeTnbSong(out, song)) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok =
        std::fwrite(out.bytes().data(), 1, out.bytes().size(), file) == out.bytes().size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code error;
    // The error code keeps this from throwing; a folder that can't be made shows up when writeSeed
    // can't open its file.
    std::filesystem::create_directories(dir, error);
    auto song = std::make_unique<tb::Song>();
    tb::setNewSong(*song);
    bool ok = writeSeed(dir + "/empty.tnb", *song);

    tb::cellAt(*song, 0, 0, 0) = {36, 127, 0, 0};
    tb::cellAt(*song, 0, 8, 1) = {tb::NOTE_KEY_OFF, 10, 0, 0};
    tb::cellAt(*song, 3, 4, 2) = {48, 90, 1, 0};
    tb::cellAt(*song, 3, 12, 0) = {tb::NOTE_END, 0, 0, 0};
    // The entries 0 and 3 match the first index of the cells set above.
    const uint8_t orders[] = {0, 3, 0, 3, tb::ORDER_END};
    std::memcpy(song->orderList.entries, orders, sizeof orders);
    song->header.tempo = 140;
    addSample(*song, 0, 64, -1);
    addSample(*song, 1, 200, 50);
    addSample(*song, 40, 3, 0);
    ok = writeSeed(dir + "/samples.tnb", *song) && ok;
    // A reference, so that the song's own pointer is nulled after the free.
    for (tb::SampleBlock*& block : song->sampleBlocks) {
        std::free(block);
        block = nullptr;
    }
    if (!ok) std::fprintf(stderr, "%s: cannot write the seeds into %s\n", argv[0], dir.c_str());
    return ok ? 0 : 1;
}
