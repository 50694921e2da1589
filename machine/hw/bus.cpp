// SPDX-License-Identifier: MIT
#include "hw/bus.h"

#include "hw/costs.h"

namespace machine {
namespace {

// Charges each port access its machine time, checks that the power is still on, then lets the port
// number pick the device and traces the access last. The clock chip takes two steps: an index
// written to one port selects the register that the data port then reads or writes. An access that
// finds the power gone reaches no device here.
constexpr std::uint8_t kNmiMask = 0x80;
// Status: system flag set (POST passed), both buffers empty.
constexpr std::uint8_t kControllerIdle = 0x14;

}  // namespace

std::uint8_t io_in(Hardware& hw, std::uint16_t port) {
    advance(hw.clock, kPortAccessCost);
    // No device answers once the power has gone.
    if (check_power(hw)) return 0xFF;
    std::uint8_t value = 0xFF;
    switch (port) {
    case kCmosDataPort:
        value = rtc_read(hw.rtc, now(hw.clock));
        break;
    case kKeyboardControllerPort:
        value = kControllerIdle;
        break;
    default:
        break;
    }
    trace(hw, {TraceKind::port_in, port, value});
    return value;
}

void io_out(Hardware& hw, std::uint16_t port, std::uint8_t value) {
    advance(hw.clock, kPortAccessCost);
    if (check_power(hw)) return;
    switch (port) {
    case kCmosIndexPort: {
        std::uint8_t index = value & static_cast<std::uint8_t>(~kNmiMask);
        // A ring of recent indexes: the count keeps growing and its remainder picks the slot,
        // overwriting the oldest.
        hw.ports.selects[hw.ports.count++ % hw.ports.selects.size()] = index;
        rtc_select(hw.rtc, index, now(hw.clock));
        break;
    }
    case kCmosDataPort:
        rtc_write(hw.rtc, value, now(hw.clock));
        break;
    case kKeyboardControllerPort:
        if (value == kPulseResetCommand && hw.board.controller_resets) hw.halt = Halt::restart;
        break;
    default:
        break;
    }
    trace(hw, {TraceKind::port_out, port, value});
}

}  // namespace machine
