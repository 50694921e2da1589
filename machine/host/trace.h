// The trace of a run (--trace): one line per event, stamped with machine time
// and the true date and time, so that why a row of the results came out as it
// did can be read from the trace alone. Like events in a row (a read loop, a
// file copied byte by byte) make one line with a count.
//
// The trace keeps its state in the machine record, which a program's child
// process shares, and writes each line with one write() to a descriptor that
// the child shares too.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos_clock.h"
#include "dos/floppy.h"
#include "hw/hardware.h"

namespace machine {

struct Machine;

// A line held back while like events add to it.
struct HeldLine {
    enum class Kind : std::uint8_t { none, grouped, file_io, output };
    Kind kind = Kind::none;
    MachineTime at{0};
    int count = 0;
    std::array<char, 64> key{};      // grouped: what repeats
    std::array<char, 64> first{};    // grouped: its first value
    std::array<char, 64> last{};     // grouped: its last value
    std::array<char, 160> text{};    // output: the text so far
    std::uint8_t stream = 0;         // output: 1 standard output, 2 standard error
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
    int fd = -1;  // -1: the run is not traced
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

// Starts the trace on `fd` (kept open by the caller) with the power-on line.
void trace_start(Machine& m, int fd, std::string_view power_on_text);
// A line from the host (the outcome at the end, the summary of a run).
void trace_note(Machine& m, std::string_view text);
// Writes what is held back; the trace stays on.
void trace_flush(Machine& m);
// Installed as the machine's trace hook.
void trace_hook(Hardware& hw, const TraceEvent& event);

// Names of keys as --keys spells them, for a code (and scan code after 0).
std::string key_name(std::uint8_t code, std::uint8_t scan);

}  // namespace machine
