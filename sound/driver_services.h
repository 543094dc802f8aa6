// The program's services routine for the sound driver: heap memory, its interrupt, and DMA
// memory and channels. The loader puts its far address into the driver's header; the driver
// far-calls it, also from its interrupt handlers, with the function code in AX (AH = group,
// AL = function). Registers not listed as results are kept.
//
//   AX      operation              input                                output
//   0x0000  set data selector      DX = program's data selector         -
//   0x0101  allocate memory        EDX = size in bytes                  EDX = heap address, 0 if
//   none 0x0102  free memory            EDX = address from 0x0101            - 0x0200  hook IRQ DL
//   = IRQ 0-15, CX:EBX = handler      - 0x0201  unhook IRQ             DL = IRQ 0-15 - 0x0202  end
//   of interrupt       DL = IRQ 0-15                        - 0x0300  allocate DMA buffer    EDX =
//   size in bytes                  EDX = EBX = linear address, 0 if none 0x0301  free DMA buffer
//   EBX = address from 0x0300            - 0x0302  start DMA transfer     EBX = buffer, ECX =
//   length, DL = channel 0-7 (not 4),
//                                  DH = mode byte with the channel bits 0               -
//   0x0303  mask DMA channel       DL = channel 0-7                     -
//   0x0304  DMA position           DL = channel 0-7, BX = subtrahend    EDX = (current address -
//   BX) & 0xFFFF 0x0400  port output            DX = port, BL = value                - 0x0401  port
//   input             DX = port                            EBX = value (upper bits 0)
//
// Every other code does nothing.
#pragma once

#include <cstdint>

#include "driver/abi.h"
#include "platform/machine/pc.h"

namespace tb {

void driverServices(DriverRegs* regs);

// The routine's own state: the data selector from 0x0000 and the vectors 0x0200 replaced.
struct DriverServicesState {
    uint16_t dataSelector = 0;
    FarAddress savedVectors[16] = {};
};
DriverServicesState& driverServicesState();
// Back to the state at program start, for a driver loaded afresh (and for tests).
void resetDriverServices();

}  // namespace tb
