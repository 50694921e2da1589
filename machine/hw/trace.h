// SPDX-License-Identifier: MIT
// What the machine's layers tell a trace of the run. Each layer only names
// what happened; whoever traces reads the rest from the machine itself.
// Without a trace the hook is empty and an event costs one test.
#pragma once

#include <cstdint>
#include <string_view>

#include "hw/registers.h"

namespace machine {

enum class TraceKind : std::uint8_t {
    port_in,        // a: port, b: the value read
    port_out,       // a: port, b: the value written
    service_begin,  // a: vector; registers as the caller set them
    service_end,    // a: vector; registers as the service answers
    boot,           // a: the boot's number from 1
    post_begin,
    post_end,
    century_fix_end,  // the boot-time fix has run
    dos_clock_start,  // DOS has taken its date and time at boot
    batch_line,       // text: a line of the boot file about to run
    program_start,    // text: the command line
    program_end,      // a: how it ended (RunEnd), b: its exit status
    power_cut,
    power_back,
    key_wait,          // the program waits with no key queued
    snapshot,          // a: the snapshot's number
    dos_interruption,  // text: a Ctrl-C or critical error and who answered it
    program_refused,   // text: the program DOS would not load, and why
};

struct TraceEvent {
    TraceKind kind;
    int a = 0;
    int b = 0;
    const Registers* registers = nullptr;
    std::string_view text{};
};

struct Hardware;
using TraceHook = void (*)(Hardware&, const TraceEvent&);

}  // namespace machine
