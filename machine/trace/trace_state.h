// SPDX-License-Identifier: MIT
// What the trace keeps while a run goes on, in the machine record.
#pragma once

#include <array>
#include <cstdint>

#include "dos/dos_machine.h"

namespace machine {

// A line held back while like events add to it.
struct HeldLine {
    enum class Kind : std::uint8_t { none, grouped, file_io, output };
    Kind kind = Kind::none;
    MachineTime at{0};
    int count = 0;
    std::array<char, 64> key{};    // grouped: what repeats
    std::array<char, 64> first{};  // grouped: its first value
    std::array<char, 64> last{};   // grouped: its last value
    std::array<char, 160> text{};  // output: the text so far
    std::uint8_t stream = 0;       // output: 1 standard output, 2 standard error
};

// File I/O by handle while it goes on in a row.
struct HandleIo {
    int reads = 0;
    long bytes_read = 0;
    int writes = 0;
    long bytes_written = 0;
    int seeks = 0;
};

// A service call under way: what it was asked, and what it is compared
// against when it answers. An exec runs a program whose calls nest in it.
// The chip is kept only for a call that may write it.
struct ServiceCall {
    std::uint8_t vector = 0;
    Registers in{};
    std::array<char, 132> path{};
    std::array<char, 132> second_path{};
    Rtc chip_before{};
    FloppyFaults faults_before{};
    Halt halt_before = Halt::none;
};

struct TraceState {
    int fd = -1;          // -1: the run is not traced
    int write_error = 0;  // the errno of the first line that could not be written
    HeldLine held{};
    std::array<HandleIo, 24> io{};
    std::array<std::array<char, 16>, 24> handle_names{};
    std::array<ServiceCall, 4> calls{};
    int depth = 0;
    Rtc post_chip{};  // the chip as POST (or the boot fix) found it
    // The last date seen of each clock, to tell when one moved on by itself.
    std::array<std::uint8_t, 4> chip_date{};  // day, month, year, century as the chip holds them
    bool chip_date_known = false;
    DosDate dos_date{};
    bool dos_date_known = false;
    bool extended_key = false;  // INT 21h 07h gave 0: the scan code comes next
};

}  // namespace machine
