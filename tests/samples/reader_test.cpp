// The readers on files built byte by byte: every refusal and its order, every conversion, the
// AIFF chunk walk, rate and loop, and the mends: data the file lacks is silence, a walk ends on
// any chunk sizes, a rate outside a rate's range saturates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "samples/sample_reader.h"
#include "tests/samples/sample_files.h"

namespace tb {
namespace {

using namespace test;

// Memory that refuses above a limit and knows what is still taken.
struct TestMemory {
    // One limit serves read buffers and blocks alike, and a request of exactly 1 MiB still passes.
    // The declared sizes of 0xFFFFFFF0 in the refusal cases lie far above it, so such a request
    // gets null here and does not reach malloc.
    static inline uint32_t limit = 1 << 20;
    // Addresses handed out and not yet given back: allocateBuffer inserts, freeBuffer erases, and
    // TearDown expects the set empty, which covers reads that end in a refusal too.
    static inline std::set<void*> buffers;

    static void* allocateBuffer(uint32_t size) {
        if (size > limit) return nullptr;
        // The extra byte keeps a request for 0 bytes from becoming malloc(0), which may return
        // null and would then look like a refusal.
        void* p = std::malloc(size + 1);
        buffers.insert(p);
        return p;
    }
    static void freeBuffer(void* p) {
        buffers.erase(p);
        std::free(p);
    }
    // Blocks stay out of the set of buffers because a successful read hands its block to the
    // caller; the destructor of Read frees it. The length counts PCM bytes only, so the header's
    // size is added for malloc.
    static SampleBlock* allocateBlock(uint32_t length) {
        if (length > limit) return nullptr;
        // Marker bytes, so that anything the reader forgets to fill shows.
        void* p = std::malloc(size_t{length} + sizeof(SampleBlock));
        // The header is marked as well, so the later checks that loops, loopStart and reserved are
        // 0 prove that the reader wrote them.
        std::memset(p, 0xEE, size_t{length} + sizeof(SampleBlock));
        return static_cast<SampleBlock*>(p);
    }
};
constexpr ImportMemory memory = {&TestMemory::allocateBuffer, &TestMemory::freeBuffer,
                                 &TestMemory::allocateBlock};

using Reader = ImportFailure (*)(ByteInput&, SampleSlot&, SampleBlock*&, const ImportMemory&);

// The slot's fields are packed: the tests compare copies of them (unary +), never references.
struct Read {
    ImportFailure failure;
    SampleSlot slot;
    SampleBlock* block = nullptr;

    // Declaring the copy constructor, even as deleted, suppresses the implicit default one, so it
    // is asked for here.
    Read() = default;
    // A copy would hold the same block pointer, and both destructors would free it.
    Read(const Read&) = delete;
    ~Read() { std::free(block); }
    // The length comes from the block's own header, not from the slot, so the tests compare the
    // two separately. Without a block the result is empty.
    Bytes pcm() const {
        return block ? Bytes(block->data(), block->data() + block->length) : Bytes{};
    }
};

class SampleReader : public ::testing::Test {
  protected:
    // The limit is static and outlives a test, so it is put back for the next one.
    void TearDown() override {
        EXPECT_TRUE(TestMemory::buffers.empty()) << "a read buffer was not given back";
        TestMemory::limit = 1 << 20;
    }
    static void read(Reader reader, const Bytes& file, Read& r) {
        MemoryInput input(file);
        // An empty slot, as every import starts with; reserved marked, as it must stay.
        std::memset(&r.slot, 0, sizeof r.slot);
        // 0 would be a valid loop start at the first frame; -1 stands for no loop.
        r.slot.loopStart = -1;
        r.slot.reserved = 0x5A;
        r.failure = reader(input, r.slot, r.block, memory);
        // A refusal must leave nothing behind: no block for the caller to free and no name, so the
        // slot still counts as empty.
        if (r.failure != ImportFailure::None) {
            EXPECT_EQ(r.block, nullptr);
            EXPECT_EQ(r.slot.name[0], 0);
        }
    }
};

// Neighbouring bytes differ, and the values wrap at 256: 3, 10, 17, up to 255 at index 36, then 6.
// As 7 is odd, the sequence repeats only after 256 bytes.
Bytes ramp(size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + 3);
    return out;
}

TEST_F(SampleReader, RefusalsComeInTheOrderOfTheSteps) {
    Bytes fmt18 = wavFile(1, 8000, 8, {1, 2});
    // Offset 16 holds the low byte of the fmt chunk's size, behind RIFF, its size, WAVE and the
    // fmt tag. The 16-byte body ends at 36, so two bytes inserted there make the chunk a
    // well-formed one of 18.
    fmt18[16] = 18;
    fmt18.insert(fmt18.begin() + 36, {0, 0});
    Bytes between = wavFile(1, 8000, 8, {1, 2});
    Bytes list = chunk("LIST", {'a', 'b', 'c', 'd'});
    // Offset 36 is where the fixed header has its data tag, so the LIST chunk pushes that tag back
    // by 12 bytes.
    between.insert(between.begin() + 36, list.begin(), list.end());
    const Bytes comm16 = commChunk(1, 16, extended(22050));
    const Bytes ssnd = ssndChunk(ramp(8));
    // Some files break two rules at once, and the expected failure tells which is tested first. An
    // AIFF with 12 bits and 3 channels gives AiffBits, while the same 3 channels with 16 bits give
    // TooManyChannels: the bits are judged before the channels.
    const struct {
        Reader reader;
        const char* name;
        Bytes file;
        ImportFailure failure;
    } cases[] = {
        {&readWav, "empty file", {}, ImportFailure::NotWav},
        {&readWav, "no RIFF", aiffFile({}), ImportFailure::NotWav},
        {&readWav, "18-byte fmt chunk", fmt18, ImportFailure::NotWav},
        {&readWav, "chunk between fmt and data", between, ImportFailure::NotWav},
        {&readWav, "float format", wavFile(1, 8000, 32, ramp(8), 3), ImportFailure::WavFormatTag},
        {&readWav, "24 bits", wavFile(1, 8000, 24, ramp(9)), ImportFailure::WavBits},
        {&readWav, "8 bits, 3 channels", wavFile(3, 8000, 8, ramp(9)),
         ImportFailure::TooManyChannels},
        {&readWav, "declared size beyond memory", wavFile(1, 8000, 8, ramp(9), 1, 0xFFFFFFF0),
         ImportFailure::TooBig},
        // The buffer is taken before the format is judged.
        {&readWav, "24 bits and beyond memory", wavFile(1, 8000, 24, ramp(9), 1, 0xFFFFFFF0),
         ImportFailure::TooBig},
        {&readAiff, "empty file", {}, ImportFailure::NotAiff},
        {&readAiff, "a WAV file", wavFile(1, 8000, 8, ramp(4)), ImportFailure::NotAiff},
        {&readAiff, "AIFC form", aiffFile(comm16 + ssnd, "AIFC"), ImportFailure::NotAiff},
        {&readAiff, "no COMM", aiffFile(ssnd), ImportFailure::NotAiff},
        {&readAiff, "no SSND", aiffFile(comm16), ImportFailure::NotAiff},
        {&readAiff, "24 bits", aiffFile(commChunk(1, 24, extended(8000)) + ssnd),
         ImportFailure::AiffBits},
        {&readAiff, "12 bits, 3 channels", aiffFile(commChunk(3, 12, extended(8000)) + ssnd),
         ImportFailure::AiffBits},
        {&readAiff, "16 bits, 3 channels", aiffFile(commChunk(3, 16, extended(8000)) + ssnd),
         ImportFailure::TooManyChannels},
        {&readAiff, "8 bits, no channels", aiffFile(commChunk(0, 8, extended(8000)) + ssnd),
         ImportFailure::TooManyChannels},
        {&readAiff, "data beyond memory", aiffFile(comm16 + ssndChunk(ramp(8), 0xFFFFFFF0)),
         ImportFailure::TooBig},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read r;
        read(c.reader, c.file, r);
        EXPECT_EQ(r.failure, c.failure);
    }
}

TEST_F(SampleReader, WavConversionsByBitsAndChannels) {
    // Little-endian 0x0000, 0x7FFF, 0x8000 and 0x1234, then a lone byte. A 16-bit sample keeps its
    // high byte plus 128, modulo 256: 0x7F gives 255, 0x80 gives 0, 0x12 gives 146. Stereo takes
    // the first and third sample, hence 128 and 0.
    const Bytes values = {0x00, 0x00, 0xFF, 0x7F, 0x00, 0x80, 0x34, 0x12, 0x99};
    // Bytes that do not fill a frame are dropped: 5 bytes of 8-bit stereo make 2 frames, and 9
    // bytes of 4 channels make 2 as well. 12-bit samples take two bytes each, so 0x7F00 gives 255
    // and 0x80F0 gives 0.
    const struct {
        const char* name;
        uint16_t channels, bits;
        Bytes data, pcm;
    } cases[] = {
        {"8-bit mono, byte for byte", 1, 8, {0, 128, 255, 7}, {0, 128, 255, 7}},
        {"8-bit stereo, left", 2, 8, {1, 2, 3, 4, 5}, {1, 3}},
        {"8-bit 4 channels, first", 4, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 5}},
        {"16-bit mono, odd last byte ignored", 1, 16, values, {128, 255, 0, 0x12 + 128}},
        {"12-bit as 16-bit", 1, 12, {0x00, 0x7F, 0xF0, 0x80}, {255, 0}},
        {"16-bit stereo, left", 2, 16, values, {128, 0}},
        {"16-bit 4 channels as two", 4, 16, values, {128, 0}},
        {"no data", 1, 16, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read r;
        read(&readWav, wavFile(c.channels, 22050, c.bits, c.data), r);
        ASSERT_EQ(r.failure, ImportFailure::None);
        EXPECT_EQ(r.pcm(), c.pcm);
        EXPECT_EQ(+r.slot.length, c.pcm.size());
        EXPECT_EQ(+r.slot.rate, 22050u);
        EXPECT_EQ(+r.slot.loopStart, -1);
        EXPECT_EQ(r.slot.name[0], 0);
        EXPECT_EQ(r.slot.transpose, 0);
        EXPECT_EQ(r.slot.finetune, 0);
        EXPECT_EQ(r.slot.reserved, 0x5A) << "reserved is left unchanged";
        // The block repeats the slot's length and loop in its own header, and the two must agree.
        EXPECT_EQ(r.block->length, c.pcm.size());
        EXPECT_EQ(r.block->loops, 0);
        EXPECT_EQ(r.block->loopStart, 0u);
        EXPECT_EQ(r.block->reserved, 0);
    }
}

TEST_F(SampleReader, DataTheFileLacksIsSilence) {
    // 16-bit mono declaring 20 frames, holding 3 and the low byte of a fourth.
    Read wav;
    // The 40 declared bytes make 20 frames. The lone 0x12 is the low byte of the fourth; its high
    // byte, the one that would be kept, is missing, so that frame is silence too.
    read(&readWav, wavFile(1, 8000, 16, {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x40, 0x12}, 1, 40), wav);
    ASSERT_EQ(wav.failure, ImportFailure::None);
    Bytes expected(20, 128);
    expected[0] = 255, expected[1] = 0, expected[2] = 0x40 + 128;
    EXPECT_EQ(wav.pcm(), expected);

    // 8-bit unsigned WAV: the missing frames are 128, not the zeros a signed format would use.
    Read u8;
    read(&readWav, wavFile(1, 8000, 8, {9}, 1, 4), u8);
    EXPECT_EQ(u8.pcm(), (Bytes{9, 128, 128, 128}));

    // AIFF whose SSND chunk claims more than the file holds.
    Read aiff;
    // The claimed 14 bytes are the 8 of offset and block size plus 6 frames. Two frames are there,
    // 0x7F as 255 and 0x80 as 0; the other four become 128.
    read(&readAiff, aiffFile(commChunk(1, 8, extended(8000)) + ssndChunk({0x7F, 0x80}, 8 + 6)),
         aiff);
    ASSERT_EQ(aiff.failure, ImportFailure::None);
    EXPECT_EQ(aiff.pcm(), (Bytes{255, 0, 128, 128, 128, 128}));
}

TEST_F(SampleReader, AiffConversionsChunkWalkAndRate) {
    // The size field says 3, but the next chunk starts 4 bytes on. A walk that forgot the pad byte
    // would miss the COMM chunk behind it.
    const Bytes odd = chunk("NAME", {'a', 'b', 'c'});  // padded to 4
    // The COMM chunks here all give 0 frames, so the expected lengths show that the count comes
    // from the SSND chunk's size. Signed bytes move up by 128 modulo 256: 128, which is -128,
    // gives 0, and 255, which is -1, gives 127. An SSND chunk too short for its two fields is an
    // empty sample, not a refusal.
    const struct {
        const char* name;
        Bytes file;
        Bytes pcm;
        uint32_t rate;
    } cases[] = {
        {"8-bit mono, signed to unsigned",
         aiffFile(commChunk(1, 8, extended(11025)) + ssndChunk({0, 127, 128, 255})),
         {128, 255, 0, 127},
         11025},
        {"8-bit stereo, left",
         aiffFile(commChunk(2, 8, extended(22050)) + ssndChunk({1, 2, 0x80, 4})),
         {129, 0},
         22050},
        {"16-bit mono, big-endian",
         aiffFile(commChunk(1, 16, extended(44100)) + ssndChunk({0x7F, 0xFF, 0x80, 0x00, 0x12})),
         {255, 0},
         44100},
        {"16-bit stereo, left",
         aiffFile(commChunk(2, 16, extended(8000)) +
                  ssndChunk({0x00, 0x01, 0x7F, 0, 0x81, 0, 0, 0})),
         {128, 1},
         8000},
        {"COMM behind an odd-sized chunk, SSND first",
         aiffFile(ssndChunk({5}) + odd + commChunk(1, 8, extended(8363))),
         {133},
         8363},
        {"SSND chunk too short for its fields",
         aiffFile(commChunk(1, 8, extended(8000)) + chunk("SSND", {0, 0, 0})),
         {},
         8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read r;
        read(&readAiff, c.file, r);
        ASSERT_EQ(r.failure, ImportFailure::None);
        EXPECT_EQ(r.pcm(), c.pcm);
        EXPECT_EQ(+r.slot.length, c.pcm.size());
        EXPECT_EQ(+r.slot.rate, c.rate);
        EXPECT_EQ(+r.slot.loopStart, -1);
        EXPECT_EQ(r.block->loops, 0);
    }
}

TEST_F(SampleReader, AiffLoopFromTheFirstMarker) {
    // A loop is taken only if its start plus 32 lies below the length of 5000: 4967 + 32 = 4999
    // passes, 4968 + 32 = 5000 does not. In 32 bits 0xFFFFFFF0 + 32 wraps to 16, which would pass,
    // so the comparison must not wrap.
    const struct {
        const char* name;
        Bytes mark;
        int32_t loopStart;
    } cases[] = {
        {"marker at 1000", markChunk(1, 1000), 1000},
        {"33 frames behind", markChunk(1, 5000 - 33), 5000 - 33},
        {"32 frames behind", markChunk(1, 5000 - 32), -1},
        {"past the end", markChunk(1, 6000), -1},
        {"so far that adding 32 wraps", markChunk(1, 0xFFFFFFF0), -1},
        {"no markers", markChunk(0, 1000), -1},
        {"no MARK chunk", {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read r;
        read(&readAiff,
             aiffFile(commChunk(1, 8, extended(22050)) + c.mark + ssndChunk(Bytes(5000, 0))), r);
        ASSERT_EQ(r.failure, ImportFailure::None);
        EXPECT_EQ(+r.slot.length, 5000u);
        EXPECT_EQ(+r.slot.loopStart, c.loopStart);
        // Without a loop the slot says -1, while the block has loops and loopStart both 0.
        EXPECT_EQ(r.block->loops, c.loopStart >= 0 ? 1 : 0);
        EXPECT_EQ(r.block->loopStart, c.loopStart >= 0 ? static_cast<uint32_t>(c.loopStart) : 0u);
    }
}

TEST_F(SampleReader, ChunkWalkEndsOnAnySizes) {
    const Bytes comm = commChunk(1, 8, extended(8000));
    Bytes zeros;
    for (int i = 0; i < 1000; ++i) zeros = zeros + chunk("ZERO", {});
    // The expected value is the offset of the chunk's header, and 0 means not found, which no
    // chunk can have since the first starts at 12. The size 0xFFFFFFF1, padded and added to 20 in
    // 32 bits, would wrap to 6 and send the walk backwards.
    const struct {
        const char* name;
        Bytes file;
        uint64_t comm;
    } cases[] = {
        {"size of 2^31 and more", aiffFile(chunk("BIG ", {1, 2}, 0xFFFFFFF1) + comm), 0},
        {"size past the end", aiffFile(chunk("LONG", {1, 2}, 1000) + comm), 0},
        {"a run of empty chunks", aiffFile(zeros + comm), 12 + 8 * 1000},
        {"a header cut short", aiffFile(comm + Bytes{'S', 'S'}), 12},
        {"nothing behind the form header", aiffFile({}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryInput input(c.file);
        EXPECT_EQ(findChunk(input, "COMM"), c.comm);
        // None of the files has an SSND chunk, so this search has to run to the end of each and
        // stop there.
        EXPECT_EQ(findChunk(input, "SSND"), 0u);
    }
}

TEST_F(SampleReader, ExtendedRatesSaturate) {
    // Builds the bit patterns that extended() cannot, as it takes positive finite values only:
    // zero, the infinities and NaN.
    const auto raw = [](uint16_t signAndExponent, uint64_t mantissa) {
        Bytes out;
        putBe(out, signAndExponent, 2);
        putBe(out, mantissa, 8);
        return out;
    };
    Bytes negative = extended(44100);
    // The value is big-endian, so the sign is the top bit of the first byte.
    negative[0] |= 0x80;
    // 11025 is 44100 / 4, so only the exponent differs, by two. Fractions are cut off, and 2^32 is
    // the first value to saturate. Infinity gives the largest rate, but NaN, with the same
    // exponent and a further mantissa bit, gives 0.
    const struct {
        const char* name;
        Bytes value;
        uint32_t rate;
    } cases[] = {
        {"44100", extended(44100), 44100},
        {"11025, same mantissa", extended(11025), 11025},
        {"22050", extended(22050), 22050},
        {"8363.9, integer part", extended(8363.9), 8363},
        {"1000000", extended(1000000), 1000000},
        {"largest rate", extended(4294967295.0), 4294967295u},
        {"one above", extended(4294967296.0), 0xFFFFFFFF},
        {"2^70", extended(std::ldexp(1, 70)), 0xFFFFFFFF},
        {"below one", extended(0.75), 0},
        {"tiny", extended(std::ldexp(1, -200)), 0},
        {"zero", raw(0, 0), 0},
        {"negative", negative, 0},
        {"infinity", raw(0x7FFF, uint64_t{1} << 63), 0xFFFFFFFF},
        {"minus infinity", raw(0xFFFF, uint64_t{1} << 63), 0},
        {"NaN", raw(0x7FFF, 0xC000000000000000), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extendedToRate(c.value.data()), c.rate);
    }
}

}  // namespace
}  // namespace tb
