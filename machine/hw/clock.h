// SPDX-License-Identifier: MIT
// The machine clock: time since power-on, only ever moving forward.
// real: follows the host's steady clock (or a multiple of it), for people watching.
// virtual: moves only when the program polls (a clock read or a key poll
// costs one quantum), so busy-wait loops progress and a test takes
// milliseconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace machine {

using MachineTime = std::chrono::microseconds;

enum class Speed : std::uint8_t { real, virtual_time };

// Told just before the time moves on, when the screen is as a person would
// see it stand (the host films the screen there); nothing of it reaches the
// program.
struct ClockWatch {
    void (*before_move)(void* context, MachineTime by) = nullptr;
    void* context = nullptr;
};

struct Clock {
    Speed speed = Speed::virtual_time;
    MachineTime virtual_now{0};
    std::chrono::steady_clock::time_point real_origin{};
    MachineTime quantum{1000};
    // Real speed only: machine seconds to a host second (4 for "4x").
    double rate = 1.0;
    ClockWatch watch{};
};

Clock make_clock(Speed speed);
MachineTime now(const Clock& clock);
// One poll of the program: a quantum of virtual time, or a short rest on the host.
void poll(Clock& clock);
// The host's rest between two polls at real speed: defined by each build
// (a short sleep in a process; a turn of the page's event loop in a browser).
void rest_between_polls();
// The host waits out `by` at real speed (a HLT, a BIOS wait).
void rest_for(MachineTime by);
// Virtual time only: lets time pass as if the program had polled for it.
void advance(Clock& clock, MachineTime by);
// A wait of the machine's: virtual time moves on by it, real time sleeps it.
void wait_for(Clock& clock, MachineTime by);
// Either speed: the machine time jumps on (time that passes with the power off).
void pass_time(Clock& clock, MachineTime by);

}  // namespace machine
