// The packed sb.drv: its chunks, its relocations against the link, and the image itself run
// against a services routine that stands in for the program and the card.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver/abi.h"
#include "driver/elf_image.h"
#include "driver/file_checksum.h"
#include "driver/mixer.h"
#include "tests/driver/low_memory.h"

namespace tb::drv {
namespace {

using test::LowMemory;

// Checks the packed driver from two sides: the file is taken apart and compared with its ELF link
// and raw binary, and the image is run natively inside the test process. LoadedDriver maps it,
// writes the address of fakeServices into its header and calls its entry point with a DriverRegs
// block. The driver's port, IRQ and DMA requests come back through fakeServices to the FakeMachine
// that FakeMachine::current names, so a machine must exist before a driver is called. Interrupts
// happen when a test calls interrupt(), after a start has hooked a handler. The tests then judge
// the log, the counters and the samples in the DMA buffer.
constexpr uint32_t PAGE = 4096;

// A file that can't be opened gives an empty vector, not an error, so callers notice it by the
// size or by the chunk count.
std::vector<uint8_t> readFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// Little-endian. The top byte is widened to unsigned before its shift, since a value of 0x80 or
// more would otherwise reach the sign bit of int.
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// value is the second header word: the body's length, except in the magic, where it stands alone.
struct Chunk {
    std::string tag;
    uint32_t value;
    std::vector<uint8_t> body;
};

// The whole file as chunks; the magic has no body.
std::vector<Chunk> chunksOf(const std::vector<uint8_t>& file) {
    std::vector<Chunk> chunks;
    size_t pos = 0;
    // pos never passes the end of the file, so the unsigned subtraction can't wrap; an empty file
    // gives 0 and no chunks.
    while (file.size() - pos >= 8) {
        Chunk c{std::string(file.begin() + pos, file.begin() + pos + 4), u32(&file[pos + 4]), {}};
        pos += 8;
        if (c.tag != "QDRV") {
            // A length that runs past the end stops the walk before the chunk is added, so a
            // truncated body is never copied.
            if (c.value > file.size() - pos) break;
            c.body.assign(file.begin() + pos, file.begin() + pos + c.value);
            pos += c.value;
        }
        chunks.push_back(std::move(c));
    }
    EXPECT_EQ(pos, file.size()) << "bytes left after the last whole chunk";
    return chunks;
}

// codeStart and the relocations are offsets from the start of the image, not addresses; each
// relocation marks a 32-bit word that needs the load address added.
struct PackedDriver {
    std::vector<uint8_t> image;
    uint32_t codeStart = 0, codeLength = 0;
    std::vector<uint32_t> relocations;
};

PackedDriver readPacked() {
    PackedDriver d;
    for (const Chunk& c : chunksOf(readFile(TONEBIRD_SB_DRV))) {
        // The size is checked before both words are read. Without a PROT chunk of this size the
        // fields stay 0.
        if (c.tag == "PROT" && c.body.size() == 8) {
            d.codeStart = u32(&c.body[0]);
            d.codeLength = u32(&c.body[4]);
        } else if (c.tag == "CODE") {
            d.image = c.body;
        } else if (c.tag == "RLOC") {
            // Whole words are taken; one to three bytes at the end would be left out rather than
            // read past the body.
            for (size_t i = 0; i + 4 <= c.body.size(); i += 4)
                d.relocations.push_back(u32(&c.body[i]));
        }
    }
    return d;
}

TEST(DriverFile, ChunksAreMagicProtectionImageRelocations) {
    const std::vector<uint8_t> file = readFile(TONEBIRD_SB_DRV);
    const std::vector<Chunk> chunks = chunksOf(file);
    // An assertion rather than an expectation, because the lines below index the chunks.
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].tag, "QDRV");
    EXPECT_EQ(chunks[0].value, 0u);
    EXPECT_EQ(chunks[1].tag, "HASH");
    // These four bytes end the first 20 of the file: 8 for the magic, 8 for this chunk's header
    // and 4 for the checksum. The checksum below therefore starts at offset 20.
    ASSERT_EQ(chunks[1].body.size(), 4u);
    // The checksum covers everything after its own chunk.
    EXPECT_EQ(u32(chunks[1].body.data()), driverFileChecksum(file.data() + 20, file.size() - 20));
    EXPECT_EQ(chunks[2].tag, "PROT");
    EXPECT_EQ(chunks[3].tag, "CODE");
    EXPECT_EQ(chunks[4].tag, "RLOC");

    const PackedDriver d = readPacked();
    DriverElf elf;
    std::string error;
    ASSERT_TRUE(readDriverElf(readFile(TONEBIRD_DRIVER_ELF), elf, error)) << error;
    EXPECT_EQ(d.codeStart, elf.codeStart);
    EXPECT_EQ(d.codeLength, elf.codeEnd - elf.codeStart);
    // Page protection works on whole pages. The loader makes exactly this range read+execute, so a
    // code range that shared a page with data would take away the data's write access.
    EXPECT_EQ(d.codeStart % PAGE, 0u);
    EXPECT_EQ(d.codeLength % PAGE, 0u);
    // The image is the binary and zeros for what objcopy leaves out (.bss).
    const std::vector<uint8_t> bin = readFile(TONEBIRD_DRIVER_BIN);
    ASSERT_EQ(d.image.size(), elf.imageEnd);
    EXPECT_TRUE(std::equal(bin.begin(), bin.end(), d.image.begin()));
    EXPECT_TRUE(
        std::all_of(d.image.begin() + bin.size(), d.image.end(), [](uint8_t b) { return b == 0; }));

    // Every absolute address of the link is listed, and the only one is the entry point: the
    // rest of the driver addresses itself relative to the instruction pointer.
    EXPECT_EQ(d.relocations, elf.relocations);
    // The 0 is an offset: the word at the very start of the image.
    EXPECT_EQ(d.relocations, std::vector<uint32_t>{0});
    DriverHeader header;
    std::memcpy(&header, d.image.data(), sizeof header);
    // Nothing has been relocated yet, so the entry point is still an offset and can be held
    // against the code range directly.
    EXPECT_GE(header.entryPoint, d.codeStart);
    EXPECT_LT(header.entryPoint, d.codeStart + d.codeLength);
}

// The packer's guard: a link with an absolute address in its code, or with a GOT, is refused.
TEST(DriverFile, LinksTheLoaderCannotRelocateAreRefused) {
    for (const char* name : {"absolute.elf", "got.elf"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file =
            readFile((std::string(TONEBIRD_BAD_DRIVER_DIR) + "/" + name).c_str());
        ASSERT_FALSE(file.empty());
        // Fresh for each name, so that an error text left by the first file can't satisfy the
        // check for the second.
        DriverElf elf;
        std::string error;
        EXPECT_FALSE(readDriverElf(file, elf, error));
        EXPECT_FALSE(error.empty());
    }
    DriverElf elf;
    std::string error;
    // Long enough for a 64-bit ELF header, but without the magic that begins one.
    EXPECT_FALSE(readDriverElf(std::vector<uint8_t>(64, 0), elf, error));
}

// What the program and a Sound Blaster 16 look like from the driver: the services routine with
// the card's ports behind it. Service calls and DSP bytes are logged in order.
struct FakeMachine {
    // The services routine is a plain function with no context argument, so it finds its machine
    // here. One machine can be current at a time.
    static inline FakeMachine* current = nullptr;

    FakeMachine() { current = this; }
    ~FakeMachine() { current = nullptr; }

    static constexpr uint16_t PORT = 0x220;
    bool dspPresent = true;
    uint8_t dspMajor = 4;
    uint8_t dmaSelect = 0x02;  // mixer 0x81: 8-bit channel 1, no 16-bit channel
    bool failDmaAllocation = false;

    std::vector<std::string> log;
    // Bytes the DSP has ready to be read, oldest first. The read status at 0xE follows from
    // whether this is empty.
    std::deque<uint8_t> answers;
    bool inReset = false;
    uint8_t mixerIndex = 0;
    // Whether the card claims a 16-bit interrupt. A test sets it before interrupt(), and the
    // driver's read of port 0xF clears it.
    bool pending16 = false;
    int acks = 0, eois = 0;
    // Set by the hook service and not cleared by the unhook, so interrupt() is for use between a
    // start and its stop.
    uint64_t handler = 0;
    // Stands in for DMA memory and also holds sample blocks. Nothing is given back before the
    // machine goes, so repeated starts each take a new piece of the 64 KiB.
    LowMemory conventional{1 << 16};
    uint32_t dmaBuffer = 0;

    void portOut(uint16_t port, uint8_t value) {
        if (!dspPresent) return;
        switch (port - PORT) {
            case 0x6:
                if (value == 1) inReset = true;
                // A reset is 1 and then 0; a 0 alone does nothing. The ready byte 0xAA replaces
                // the queue, so answers from before the reset are lost.
                if (value == 0 && inReset) answers = {0xAA}, inReset = false;
                break;
            case 0xC:
                // Commands and their parameters arrive at the same port and are logged alike,
                // which lets a test compare the exact byte stream.
                log.push_back("dsp " + hex(value));
                // The version is read as two bytes, major first; here 4.13 by default.
                if (value == 0xE1) answers.push_back(dspMajor), answers.push_back(13);
                break;
            case 0x4:
                mixerIndex = value;
                break;
        }
    }

    uint8_t portIn(uint16_t port) {
        if (!dspPresent) return 0xFF;  // nothing on the bus
        switch (port - PORT) {
            case 0xE:
                // Bit 7 tells whether a byte waits: clear in 0x7F, set in 0xFF.
                return answers.empty() ? 0x7F : 0xFF;
            case 0xA: {
                if (answers.empty()) return 0xFF;
                const uint8_t v = answers.front();
                answers.pop_front();
                return v;
            }
            case 0xC:
                // Bit 7 clear: the DSP takes the next byte at once, so a driver that waits for it
                // never hangs.
                return 0x7F;
            case 0xF:
                // Reading this port is the acknowledgement of a 16-bit interrupt, hence the side
                // effects in a read.
                ++acks;
                pending16 = false;
                return 0xFF;
            case 0x5:
                if (mixerIndex == 0x81) return dmaSelect;
                // Interrupt status: bit 1 is the 16-bit one. With 0 the interrupt belongs to some
                // other device.
                if (mixerIndex == 0x82) return pending16 ? 0x02 : 0x00;
                return 0;
        }
        return 0xFF;
    }

    void service(DriverRegs& r) {
        const uint8_t dl = static_cast<uint8_t>(r.edx);
        // The service number is in the low 16 bits of eax; arguments and results share the
        // remaining registers.
        switch (static_cast<uint16_t>(r.eax)) {
            case SVC_PORT_OUT:
                portOut(static_cast<uint16_t>(r.edx), static_cast<uint8_t>(r.ebx));
                break;
            case SVC_PORT_IN:
                r.ebx = portIn(static_cast<uint16_t>(r.edx));
                break;
            case SVC_HOOK_IRQ:
                // The handler comes as a 32-bit offset in ebx and a selector in cx, the same split
                // that LoadedDriver uses for the services routine.
                handler = farLinear(r.ebx, static_cast<uint16_t>(r.ecx));
                log.push_back("hook " + std::to_string(dl));
                break;
            case SVC_UNHOOK_IRQ:
                log.push_back("unhook " + std::to_string(dl));
                break;
            case SVC_END_OF_INTERRUPT:
                ++eois;
                break;
            case SVC_DMA_ALLOCATE:
                log.push_back("allocate " + std::to_string(r.edx));
                // A failed allocation answers 0 and leaves the arena alone, but is still logged,
                // so a test can see that it was tried.
                dmaBuffer =
                    failDmaAllocation ? 0 : LowMemory::address(conventional.allocate(r.edx));
                r.edx = r.ebx = dmaBuffer;
                break;
            case SVC_DMA_FREE:
                log.push_back(r.ebx == dmaBuffer ? "free" : "free of a stranger");
                break;
            case SVC_DMA_START:
                // dl holds the channel, dh the mode and ecx the length in bytes. A start on other
                // memory than the last allocation gets a suffix, so it fails the comparison with
                // the expected log.
                log.push_back("dma " + std::to_string(dl) + " mode " +
                              hex(static_cast<uint8_t>(r.edx >> 8)) + " length " +
                              std::to_string(r.ecx) + (r.ebx == dmaBuffer ? "" : " elsewhere"));
                break;
            case SVC_DMA_MASK:
                log.push_back("mask " + std::to_string(dl));
                break;
            default:
                // Logged rather than thrown, as the call comes from inside the driver; a test that
                // compares the log then fails on the extra entry.
                log.push_back("unexpected service " + hex(static_cast<uint8_t>(r.eax >> 8)) +
                              hex(static_cast<uint8_t>(r.eax)));
        }
    }

    static std::string hex(uint8_t v) {
        const char* digits = "0123456789ABCDEF";
        // Two characters, always with the leading zero: 7 gives "07".
        return {digits[v >> 4], digits[v & 15]};
    }

    // Runs the driver's handler directly on the caller's stack and returns when it is done, so
    // results can be checked on the next line.
    void interrupt() const { reinterpret_cast<FarRoutine>(static_cast<uintptr_t>(handler))(); }
    const int16_t* buffer() const {
        return reinterpret_cast<const int16_t*>(static_cast<uintptr_t>(dmaBuffer));
    }
};

void fakeServices(DriverRegs* regs) {
    FakeMachine::current->service(*regs);
}

// The image loaded as the program's loader does: below 4 GiB, header filled, relocated, the
// code made read+execute and the rest left read+write.
class LoadedDriver {
  public:
    LoadedDriver(const PackedDriver& d, uint16_t port, uint8_t irq, uint8_t dma)
        : memory_((d.image.size() + PAGE - 1) / PAGE * PAGE) {
        // The order matters: copy the image, fill the header, relocate, then protect the code,
        // after which its pages can't be written.
        uint8_t* image = memory_.base();
        std::memcpy(image, d.image.data(), d.image.size());
        DriverHeader header;
        std::memcpy(&header, image, sizeof header);
        const auto services = reinterpret_cast<uintptr_t>(&fakeServices);
        // The 64-bit address is carried as a far pointer: the low 32 bits as offset, the next 16
        // as selector. 0x555512345678 becomes 0x12345678 and 0x5555.
        header.servicesOffset = static_cast<uint32_t>(services);
        header.servicesSelector = static_cast<uint16_t>(static_cast<uint64_t>(services) >> 32);
        header.port = port;
        header.irq = irq;
        header.dma = dma;
        std::memcpy(image, &header, sizeof header);
        // Relocation follows the header's write-back, which would otherwise put the old entry
        // point over the relocated one. With the image at 0x40000000, a word of 0x1000 becomes
        // 0x40001000.
        for (uint32_t offset : d.relocations) {
            uint32_t v;
            std::memcpy(&v, image + offset, 4);
            v += LowMemory::address(image);
            std::memcpy(image + offset, &v, 4);
        }
        if (mprotect(image + d.codeStart, d.codeLength, PROT_READ | PROT_EXEC) != 0)
            throw std::runtime_error("mprotect");
        // Read again because the first copy still holds the entry point as an offset.
        std::memcpy(&header, image, sizeof header);
        entry_ = reinterpret_cast<DriverCall>(static_cast<uintptr_t>(header.entryPoint));
    }

    // Mind the order: ebx, ecx, then edx. The driver writes its answers into the same block, which
    // is returned as a copy.
    DriverRegs call(uint16_t function, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
        DriverRegs regs{function, ebx, ecx, edx};
        entry_(&regs);
        return regs;
    }

    uint32_t base() const { return LowMemory::address(memory_.base()); }
    uint32_t size() const { return static_cast<uint32_t>(memory_.size()); }

  private:
    // Owns the mapping that entry_ points into; the code is unmapped with this object.
    LowMemory memory_;
    DriverCall entry_ = nullptr;
};

TEST(DriverImage, RunsWhereverItIsLoaded) {
    const PackedDriver d = readPacked();
    FakeMachine machine;
    // Both stay loaded together, which guarantees them different addresses.
    LoadedDriver a(d, 0x220, 5, 1), b(d, 0x220, 5, 1);
    ASSERT_NE(a.base(), b.base());
    for (LoadedDriver* driver : {&a, &b}) {
        const DriverRegs info = driver->call(DRV_INFO);
        EXPECT_EQ(info.edx, sizeof(VoiceRecord));
        // Voices and table lie in the driver's own writable memory, past its code.
        for (uint32_t address : {info.ebx, info.ecx}) {
            EXPECT_GE(address, driver->base() + d.codeStart + d.codeLength);
            EXPECT_LT(address, driver->base() + driver->size());
        }
        // Compares the two ends: the sample table ends no lower than the last voice record does.
        EXPECT_GE(info.ecx + SLOT_COUNT * 4, info.ebx + TRACK_COUNT * info.edx);
    }
}

class DriverTest : public ::testing::Test {
  protected:
    // Replaces the driver but keeps machine_, so log, counters and settings carry over from one
    // load to the next.
    void load(uint8_t dma = 1) {
        driver_ = std::make_unique<LoadedDriver>(readPacked(), FakeMachine::PORT, 5, dma);
    }

    Voice& voice(int i) {
        const DriverRegs info = driver_->call(DRV_INFO);
        // The stride is what the driver reports in edx, not sizeof(Voice), because a record is
        // larger than the part shared with the program. The reference points into driver memory
        // and dies with the next load().
        return *reinterpret_cast<Voice*>(static_cast<uintptr_t>(info.ebx + i * info.edx));
    }
    // Entries are 32-bit addresses of sample blocks, 0 for none. Writes here go straight into the
    // driver's memory.
    uint32_t* table() {
        return reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(driver_->call(DRV_INFO).ecx));
    }

    // Static because the driver calls a bare function, which has no fixture to count in.
    static inline int callbacks = 0;
    static void countCallback() { ++callbacks; }
    void setCallback() {
        callbacks = 0;
        const auto address = reinterpret_cast<uintptr_t>(&countCallback);
        // The address is split as for the services routine; the last argument asks for 100 calls a
        // second.
        driver_->call(DRV_SET_CALLBACK, static_cast<uint32_t>(address),
                      static_cast<uint16_t>(static_cast<uint64_t>(address) >> 32), 100);
    }

    // Declared before driver_, so the driver is destroyed first, while its machine still exists.
    FakeMachine machine_;
    std::unique_ptr<LoadedDriver> driver_;
};

TEST_F(DriverTest, StartProgramsTheCardAndStopUndoesIt) {
    // dma is the channel configured in the header, dmaSelect what the mixer reports: bit n stands
    // for channel n, so 0x22 means channels 1 and 5. channel is the one the driver must choose.
    struct Case {
        uint8_t dma;
        uint8_t dmaSelect;
        int channel;
    } cases[] = {
        {1, 0x02, 1},                              // 16-bit data over the 8-bit channel
        {1, 0x22, 5},                              // the card's own 16-bit channel
        {0, 0x81, 7}, {5, 0x22, 5}, {6, 0x02, 6},  // a configured 16-bit channel goes first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dma " << int(c.dma) << ", select " << int(c.dmaSelect));
        machine_.log.clear();
        machine_.dmaSelect = c.dmaSelect;
        load(c.dma);
        driver_->call(DRV_INFO);
        driver_->call(DRV_START);
        const std::string ch = std::to_string(c.channel);
        // The buffer is two halves of 64 frames at 2 bytes each, so 256 bytes. The rate goes out
        // high byte first, AC 44; the count goes low byte first and one less than the frames, so
        // 64 is sent as 3F 00.
        EXPECT_EQ(
            machine_.log,
            (std::vector<std::string>{
                "dsp E1", "dsp D1", "allocate 256", "hook 5", "dma " + ch + " mode 58 length 256",
                "dsp 41", "dsp AC", "dsp 44",               // 44100 Hz
                "dsp B6", "dsp 10", "dsp 3F", "dsp 00"}));  // mono signed, 64 frames
        machine_.log.clear();
        driver_->call(DRV_STOP);
        // The buffer is freed after the channel is masked and the interrupt unhooked, so neither
        // the card nor the handler can still reach it.
        EXPECT_EQ(machine_.log, (std::vector<std::string>{"dsp D5", "dsp D9", "mask " + ch,
                                                          "unhook 5", "free", "dsp D3"}));
        machine_.log.clear();
        // A second stop must do nothing at all; a repeat would free the buffer twice.
        driver_->call(DRV_STOP);
        EXPECT_TRUE(machine_.log.empty());
    }
}

// A block asked for is taken at the next start: the buffer, the DMA length and the DSP's count
// follow it. Lengths out of range, and any while output runs, leave the block as it is.
TEST_F(DriverTest, ABlockAskedForIsTakenAtTheNextStart) {
    load();
    driver_->call(DRV_INFO);
    // Asks for a block length and returns the one now in force. ebx answers the default, 64,
    // whatever has been asked for.
    const auto ask = [&](uint32_t frames) {
        const DriverRegs answer = driver_->call(DRV_SET_BLOCK, 0, 0, frames);
        EXPECT_EQ(answer.ebx, 64u);
        return answer.edx;
    };
    EXPECT_EQ(ask(15), 64u);
    EXPECT_EQ(ask(8193), 64u);
    EXPECT_EQ(ask(2048), 2048u);
    machine_.log.clear();
    driver_->call(DRV_START);
    // 2048 frames of 2 bytes in two halves make 8192 bytes, and the count 2047 is 0x07FF, sent as
    // FF 07.
    EXPECT_EQ(machine_.log,
              (std::vector<std::string>{"dsp E1", "dsp D1", "allocate 8192", "hook 5",
                                        "dma 1 mode 58 length 8192", "dsp 41", "dsp AC", "dsp 44",
                                        "dsp B6", "dsp 10", "dsp FF", "dsp 07"}));
    // Refused because output is running, so the answer stays 2048.
    EXPECT_EQ(ask(16), 2048u);
    driver_->call(DRV_STOP);
    // Zero isn't refused like 15: the block was 2048, and the answer 64 shows that it goes back to
    // the default.
    EXPECT_EQ(ask(0), 64u);
}

TEST_F(DriverTest, InterruptMixesTheHalfJustPlayed) {
    load();
    auto* block =
        static_cast<SampleBlock*>(machine_.conventional.allocate(sizeof(SampleBlock) + 4000));
    *block = SampleBlock{4000, 0, 1, 0, {}};
    // Samples are unsigned around 128, so 255 is 127 above the centre. At volume 63 each output
    // sample is 127 * 63 = 8001, whatever the pitch.
    std::memset(block->data(), 255, 4000);
    table()[3] = LowMemory::address(block);
    driver_->call(DRV_START);
    setCallback();
    voice(2).sample = 3;
    voice(2).volume = 63;
    // Pitch is in Hz with 16 fraction bits.
    voice(2).pitch = 22050u << 16;
    // Written last, so that the other fields are in place when the driver sees the start.
    voice(2).command = VOICE_START;

    const int16_t* half0 = machine_.buffer();
    // One block of 64 mono frames further on.
    const int16_t* half1 = half0 + 64;
    machine_.pending16 = true;
    machine_.interrupt();
    EXPECT_EQ(machine_.acks, 1);
    EXPECT_EQ(machine_.eois, 1);
    // The mix has taken the start; left at VOICE_START, the note would begin again with each
    // block.
    EXPECT_EQ(voice(2).command, VOICE_SOUNDING);
    // The first frame is already at full level: a start isn't ramped.
    EXPECT_TRUE(std::all_of(half0, half0 + 64, [](int16_t v) { return v == 127 * 63; }));
    EXPECT_TRUE(std::all_of(half1, half1 + 64, [](int16_t v) { return v == 0; }));

    machine_.pending16 = true;
    machine_.interrupt();
    EXPECT_TRUE(std::all_of(half1, half1 + 64, [](int16_t v) { return v == 127 * 63; }));

    // Not the card's interrupt: answered, nothing mixed.
    voice(2).volume = 0;
    machine_.interrupt();
    EXPECT_EQ(machine_.acks, 2);
    // The end of interrupt is sent although the card wasn't acknowledged; without it the interrupt
    // controller would hold back later ones.
    EXPECT_EQ(machine_.eois, 3);
    EXPECT_EQ(half0[63], 127 * 63);

    // Seven blocks of 64 frames hold one callback at frame 441, six do not.
    for (int block = 3; block <= 7; ++block) {
        // Checked before each interrupt, so the last check follows block 6, at frame 384. Block 7
        // reaches 448 and crosses 441, which is 44100 / 100.
        EXPECT_EQ(callbacks, 0) << block;
        machine_.pending16 = true;
        machine_.interrupt();
    }
    EXPECT_EQ(callbacks, 1);

    // A detached sample is silent at the next mix.
    voice(2).volume = 63;
    table()[3] = 0;
    driver_->call(DRV_SAMPLES_CHANGED);
    machine_.pending16 = true;
    machine_.interrupt();
    // This is the eighth mixed block, and even ones fall in half 1; the interrupt that wasn't the
    // card's didn't change the turn.
    EXPECT_TRUE(std::all_of(half1, half1 + 64, [](int16_t v) { return v == 0; }));
    driver_->call(DRV_CLEAR_CALLBACK);
    driver_->call(DRV_STOP);
}

// Without a card, or without DMA memory, the driver stays silent and touches nothing, but the
// sequencer's clock goes on from the timer ticks: 56 a second for 100 callbacks a second.
TEST_F(DriverTest, SilentDriverKeepsTheSequencerClock) {
    struct Case {
        const char* what;
        bool dspPresent;
        uint8_t dspMajor;
        bool failDma;
        // Shows how far the start got before it gave up: no DSP at all, a version below 4, or a
        // refused buffer.
        std::vector<std::string> startLog;
    } cases[] = {
        {"no card", false, 4, false, {}},
        {"an older DSP", true, 3, false, {"dsp E1"}},
        {"no DMA memory", true, 4, true, {"dsp E1", "dsp D1", "allocate 256"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine_.log.clear();
        machine_.dspPresent = c.dspPresent;
        machine_.dspMajor = c.dspMajor;
        machine_.failDmaAllocation = c.failDma;
        load();
        driver_->call(DRV_START);
        EXPECT_EQ(machine_.log, c.startLog);
        setCallback();
        for (int i = 0; i < 56 * 3; ++i) driver_->call(DRV_TICK);
        // Three seconds of ticks must give exactly 300. A tick is worth 100 / 56, about 1.79
        // callbacks, so the remainder has to be carried: one call a tick would give 168, two would
        // give 336.
        EXPECT_EQ(callbacks, 300);
        driver_->call(DRV_CLEAR_CALLBACK);
        driver_->call(DRV_TICK);
        EXPECT_EQ(callbacks, 300);
        machine_.log.clear();
        driver_->call(DRV_STOP);
        // A prefix test: stopping may send bytes to the DSP, but must not mask, unhook or free
        // what was never set up.
        for (const std::string& entry : machine_.log) EXPECT_EQ(entry.rfind("dsp", 0), 0u) << entry;
    }
}

TEST_F(DriverTest, TicksDoNotClockARunningCard) {
    load();
    driver_->call(DRV_START);
    setCallback();
    // On a silent driver these ticks would give 178 callbacks. Here the count stays 0, as the
    // mixed blocks drive the clock and no interrupt is raised.
    for (int i = 0; i < 100; ++i) driver_->call(DRV_TICK);
    EXPECT_EQ(callbacks, 0);
    driver_->call(DRV_STOP);
}

}  // namespace
}  // namespace tb::drv
