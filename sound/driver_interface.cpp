#include "sound/driver_interface.h"

#include <cstring>

#include "platform/machine/pc.h"

namespace tb {

namespace {

// Stand in for the driver's records while there is none. Constant-initialised, so that pages
// built before start-up already find valid records.
Voice ownVoices[TRACK_COUNT];
uint32_t ownSampleTable[SLOT_COUNT];

void* voiceBase = ownVoices;
uint32_t voiceStride = sizeof(Voice);

void useOwnRecords() {
    std::memset(ownVoices, 0, sizeof ownVoices);
    std::memset(ownSampleTable, 0, sizeof ownSampleTable);
    voiceBase = ownVoices;
    voiceStride = sizeof(Voice);
    driverSampleTable = ownSampleTable;
}

}  // namespace

// A routine's far address does not depend on what it takes; only calls do.
FarAddress farAddressOf(DriverCall routine) {
    return farAddressOf(reinterpret_cast<FarRoutine>(routine));
}

DriverCall driverCallAt(FarAddress address) {
    return reinterpret_cast<DriverCall>(farRoutineAt(address));
}

DriverCall driverEntry = nullptr;
uint32_t* driverSampleTable = ownSampleTable;

DriverRegs callDriver(uint16_t code, DriverRegs in) {
    in.eax = code;
    if (driverEntry) driverEntry(&in);
    return in;
}

void setDriverCallback(FarRoutine routine, uint32_t rate) {
    const FarAddress callback = farAddressOf(routine);
    DriverRegs regs{};
    regs.edx = rate;
    regs.ebx = callback.offset;
    regs.ecx = callback.selector;
    callDriver(DRV_SET_CALLBACK, regs);
}

bool readDriverInfo() {
    if (!driverEntry) {
        useOwnRecords();
        return false;
    }
    const DriverRegs out = callDriver(DRV_INFO);
    if (out.ebx == 0 || out.ecx == 0 || out.edx < sizeof(Voice)) {
        useOwnRecords();
        return false;
    }
    voiceBase = pointerAt(out.ebx);
    voiceStride = out.edx;
    driverSampleTable = static_cast<uint32_t*>(pointerAt(out.ecx));
    return true;
}

Voice& voiceAt(int index) {
    // Voice is packed, so any address holds one.
    return *reinterpret_cast<Voice*>(static_cast<uint8_t*>(voiceBase) +
                                     static_cast<uint32_t>(index) * voiceStride);
}

}  // namespace tb
