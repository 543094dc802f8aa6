// The calling interface between the program and its sound driver. Shared by the program and by
// the driver's freestanding source, so it uses nothing beyond <stdint.h>.
//
// On the PC a driver call is a near call with the function code in AX and results in EBX, ECX
// and EDX. Natively both the driver's entry and the program's services routine take a pointer
// to a register block instead; interrupt handlers and the sequencer callback take nothing.
#pragma once

#include <stdint.h>

namespace tb {

struct DriverRegs {
    uint32_t eax;
    uint32_t ebx;
    uint32_t ecx;
    uint32_t edx;
};

using DriverCall = void (*)(DriverRegs*);
using FarRoutine = void (*)();

// A far address is a 48-bit linear address: offset = its low 32 bits, selector = the next 16.
inline uint64_t farLinear(uint32_t offset, uint16_t selector) {
    return (static_cast<uint64_t>(selector) << 32) | offset;
}

// Driver call codes (AX of driverEntry).
enum : uint16_t {
    DRV_INFO = 0,
    DRV_TICK = 1,
    DRV_START = 2,
    DRV_STOP = 3,
    DRV_SET_CALLBACK = 4,
    DRV_CLEAR_CALLBACK = 5,
    DRV_SAMPLES_CHANGED = 6,
    // EDX = frames per DMA block from the next DRV_START on (0 = the driver's own); out: EDX =
    // the block the next start uses, EBX = the driver's own. The program never asks: the render
    // tool does, for fewer interrupts with the same sound.
    DRV_SET_BLOCK = 7,
};

// What DRV_SET_BLOCK takes: the buffer stays far inside one 64 KiB DMA page.
constexpr uint32_t DRV_BLOCK_FRAMES_MIN = 16;
constexpr uint32_t DRV_BLOCK_FRAMES_MAX = 8192;

// Services routine codes (AX of driverServices); AH = group, AL = function.
enum : uint16_t {
    SVC_SET_DATA_SELECTOR = 0x0000,
    SVC_ALLOCATE = 0x0101,
    SVC_FREE = 0x0102,
    SVC_HOOK_IRQ = 0x0200,
    SVC_UNHOOK_IRQ = 0x0201,
    SVC_END_OF_INTERRUPT = 0x0202,
    SVC_DMA_ALLOCATE = 0x0300,
    SVC_DMA_FREE = 0x0301,
    SVC_DMA_START = 0x0302,
    SVC_DMA_MASK = 0x0303,
    SVC_DMA_POSITION = 0x0304,
    // A native driver cannot execute port instructions; these two stand in for OUT and IN.
    SVC_PORT_OUT = 0x0400,  // DX = port, BL = value
    SVC_PORT_IN = 0x0401,   // DX = port; result in BL (EBX upper bits 0)
};

// One driver voice per track of the song.
constexpr int TRACK_COUNT = 4;
// Entries of the driver's sample table: the song's slots 0-127 and the preview slot 128.
constexpr int SLOT_COUNT = 129;

enum : uint8_t {
    VOICE_OFF = 0,
    VOICE_START = 2,
};

#pragma pack(push, 1)
// One driver voice; the program reaches record i at Voice base + i * Voice stride.
struct Voice {
    uint16_t sample;
    uint32_t pitch;      // Hz, 16.16 fixed point
    uint8_t volume;      // 0-63
    uint8_t driverByte;  // never written by the program
    uint8_t command;
};

// The first 18 bytes of a driver image.
struct DriverHeader {
    uint32_t entryPoint;
    uint16_t dataSelector;
    uint32_t servicesOffset;
    uint16_t servicesSelector;
    uint16_t port;
    uint16_t irq;
    uint16_t dma;
};
#pragma pack(pop)

// A heap block of length + 16 bytes: this header, then the 8-bit unsigned PCM. The program
// fills it; the driver reads it through its sample table.
struct SampleBlock {
    uint32_t length;
    uint32_t loopStart;
    uint8_t loops;
    uint8_t reserved;
    uint8_t unused[6];

    uint8_t* data() { return reinterpret_cast<uint8_t*>(this) + sizeof(SampleBlock); }
    const uint8_t* data() const {
        return reinterpret_cast<const uint8_t*>(this) + sizeof(SampleBlock);
    }
};

static_assert(sizeof(Voice) == 9, "Voice layout");
static_assert(sizeof(DriverHeader) == 18, "DriverHeader layout");
static_assert(sizeof(SampleBlock) == 16, "SampleBlock layout");

}  // namespace tb
