// The program's side of the driver's calling interface: the entry point, the Voice records and
// the sample table whose addresses DRV_INFO gives.
//
// Without a driver every operation is harmless: driverEntry is null, calls do nothing, and
// voiceAt and driverSampleTable lead to four Voice records and a table of the program's own, so
// that playNote, the fades and the sample registry work silently.
#pragma once

#include <cstdint>

#include "driver/abi.h"
#include "platform/machine/pc.h"

namespace tb {

// The far address of a routine that takes a register block (the services routine), and back (the
// driver's entry point).
FarAddress farAddressOf(DriverCall routine);
DriverCall driverCallAt(FarAddress address);

// The relocated entry point of the loaded driver; null when there is none.
extern DriverCall driverEntry;

// One driver call with the function code in AX; the driver keeps every register but EAX and its
// results. Without a driver the registers come back as they went in.
DriverRegs callDriver(uint16_t code, DriverRegs in = {});

// DRV_SET_CALLBACK: the driver far-calls routine rate times a second from now on.
void setDriverCallback(FarRoutine routine, uint32_t rate);

// DRV_INFO: keeps the Voice base, the Voice stride and the sample table for the whole run. When
// there is no driver, or it gives no usable addresses (a base or table of 0, a stride shorter than
// a Voice), the program's own silent records are used instead, cleared, and the result is false.
bool readDriverInfo();

// Voice record 0-3 (of the driver, or the program's own; see above).
Voice& voiceAt(int index);

// SLOT_COUNT 32-bit SampleBlock addresses, 0 = no sample.
extern uint32_t* driverSampleTable;

}  // namespace tb
