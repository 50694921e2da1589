// SPDX-License-Identifier: MIT
// The PC's hardware as one plain record: machine clock, memory, text adapter,
// clock chip, keyboard and the trace of the I/O bus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "hw/clock.h"
#include "hw/keyboard.h"
#include "hw/memory.h"
#include "hw/rtc.h"
#include "hw/trace.h"
#include "hw/video.h"

namespace machine {

// The registers selected on port 0x70, in order: the bus as a logic
// analyser would show it.
struct PortTrace {
    std::array<std::uint8_t, 64> selects{};
    std::size_t count = 0;
};

// Why the program stopped without ending itself: the reset line pulsed, the
// scripted typist had no key left while the program waited, the power went,
// or a program's CPU stopped on a fault or a hang (whatever started that
// program does not run on either, as on a PC that hangs).
enum class Halt : std::uint8_t { none, restart, keys_exhausted, power_off, crashed };

// The mains. A cut is a halt the machine raises itself, at a machine time or
// (dos/floppy.h) at a file operation; whoever runs the boots then powers the
// PC on again after `off_for`. Only a cut of this switch comes back on: other
// stops may also use Halt::power_off.
struct Power {
    std::optional<MachineTime> cut_at{};
    MachineTime off_for{std::chrono::seconds{5}};
    // The PC comes back with its clock chip on the true time.
    bool back_at_true_time = false;
    bool cut = false;  // this switch has cut the power and it is still off
    int cuts = 0;
    MachineTime last_cut{0};
};

struct Hardware;
// Called when the program starts to wait with no key queued (the host takes
// its snapshots there).
using KeyWaitHook = void (*)(Hardware&);

// How the board behaves: what a machine's profile chooses.
struct BoardConfig {
    // Whether the keyboard controller's command FEh pulses the reset line;
    // an emulator may ignore it, leaving the jump to FFFF:0000 to restart.
    bool controller_resets = true;
    // Machine time an instruction of the emulated 386 takes on average: an
    // emulator's own rate, where its programs' work is timed as it runs.
    std::chrono::nanoseconds instruction_time{200};
};

struct Hardware {
    BoardConfig board{};
    Clock clock{};
    TrueTime power_on{};  // the true date and time at machine time 0
    Memory memory;        // see hw/memory.h: zeroed by value-initialization, not by default
    Video video{};
    Rtc rtc{};
    Keyboard keyboard{};
    PortTrace ports{};
    Halt halt = Halt::none;
    Power power{};
    KeyWaitHook on_key_wait = nullptr;
    // Called at every key the program reads, typed ahead or not (the host
    // reads the screen there as the person at the keyboard does).
    KeyWaitHook on_key_read = nullptr;
    TraceHook on_trace = nullptr;  // set only when the run is traced
    // At real speed with someone watching: waits on the host until the
    // machine time `until`, the screen kept up, so that what the machine
    // shows on its own (its POST) is seen for as long as it takes. Unset,
    // such a wait is jumped over.
    void (*wait_watched)(Hardware& hw, MachineTime until) = nullptr;
};

inline void trace(Hardware& hw, const TraceEvent& event) {
    if (hw.on_trace != nullptr) hw.on_trace(hw, event);
}

TrueTime true_now(const Hardware& hw);

// The switch's cut when its machine time has come; true when the power is off.
bool check_power(Hardware& hw);
// Cuts the power now (also from the DOS layer's file operations).
void cut_power(Hardware& hw);
// What the hardware keeps through the dark: the chip runs on its battery
// (or loses everything with a dead one), machine time passes by off_for;
// memory, screen and typed-ahead keys are gone; the chip is put on the true
// time when the power comes back so.
void power_cycle(Hardware& hw);

// Bytes as the CPU reads and writes them at a physical address.
std::uint8_t memory_read(const Hardware& hw, std::uint32_t physical);
void memory_write(Hardware& hw, std::uint32_t physical, std::uint8_t value);

}  // namespace machine
