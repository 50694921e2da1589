// DOS on the simulated PC: its clock, drive A:, the standard handles and the
// program it runs, over the BIOS machine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bios/bios.h"
#include "dos/dos_clock.h"
#include "dos/floppy.h"

namespace machine {

// What a program wrote to standard output or standard error. On this PC both
// handles are redirected to the machine, which keeps the text for the report.
struct StreamLog {
    std::array<char, 4096> text{};
    std::size_t length = 0;
    bool cut = false;
};

void log_stream(StreamLog& log, std::string_view text);

class ProgramLoader;

struct DosMachine : BiosMachine {
    DosClock dos{};
    Floppy floppy{};
    StreamLog out{};
    StreamLog err{};
    // INT 21h 07h gives an extended key as 0, then its scan code on the next call.
    std::uint8_t pending_scan = 0;
    bool scan_pending = false;
    // The running program's exit (INT 21h 4Ch) and its last child's (4Dh).
    bool program_exited = false;
    std::uint8_t exit_status = 0;
    std::uint16_t child_status = 0;
    // Runs the program files DOS loads; set by whoever powers the PC on.
    ProgramLoader* loader = nullptr;
    // The boot-time century fix (dos/century_fix.h) is installed.
    bool century_fix_installed = false;
    // Called as the boot file starts a program (the host then reads that
    // run's screens afresh).
    void (*on_program_start)(DosMachine&) = nullptr;
};

}  // namespace machine
