// SPDX-License-Identifier: MIT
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
#include "hw/registers.h"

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
struct DosMachine;

// A real-mode address as an interrupt vector holds it.
struct FarPointer {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    friend bool operator==(const FarPointer&, const FarPointer&) = default;
};

// A handler of the program linked in (no code in the PC's memory): it
// answers in the registers as the code at its vector would.
using HostHandler = void (*)(Registers&);
struct HostHandlerEntry {
    FarPointer at{};
    HostHandler handler = nullptr;
};

// Runs a program's own handler where its vector points, on the CPU that runs
// the program: the registers in and out, BP beside them. For INT 23h a carry
// set on return means the handler asked DOS to end the program.
class HandlerCaller {
public:
    virtual ~HandlerCaller() = default;
    virtual void call_handler(DosMachine& m, std::uint8_t vector, FarPointer at, Registers& r, std::uint16_t bp) = 0;
};

// How a program ended, as INT 21h 4Dh gives it in AH.
enum Termination : std::uint8_t { kTerminatedNormally = 0, kTerminatedByBreak = 1, kTerminatedByCriticalError = 2 };

// How DOS is set up on this PC: what a machine's profile chooses.
struct DosConfig {
    // The boot-time century fix (dos/century_fix.h) is installed.
    bool century_fix_installed = false;
    // BREAK ON at every boot (CONFIG.SYS's BREAK=).
    bool break_default = false;
    // How long starting a program from the floppy takes (the command line
    // or EXEC: its directory and file read, until its first instruction), a
    // fixed part and one for each KiB of the file; the machine clock runs on.
    MachineTime load_time{0};
    MachineTime load_time_per_kib{0};
    // How long each file operation on the floppy takes (a drive that seeks).
    MachineTime file_op_time{0};
    // How long DOS takes to copy the screen out to a harness's debug console,
    // which the floppy's DOS does at each key wait and as each program ends.
    MachineTime screen_copy_time{0};
};

struct DosMachine : BiosMachine {
    DosConfig dos_config{};
    DosClock dos_clock{};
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
    // BREAK ON: every call checks for Ctrl-C, not only the character ones;
    // each boot starts with the machine's setting.
    bool break_on = false;
    std::uint8_t termination = kTerminatedNormally;
    // A critical error is being handled: another one inside it just fails.
    bool in_critical_error = false;
    // Set by the CPU that runs program code; without it (the program linked
    // in) only host handlers can answer.
    HandlerCaller* handler_caller = nullptr;
    std::array<HostHandlerEntry, 4> host_handlers{};
    // INT 22h-24h as the linked-in program found them: it has no PSP in the
    // PC's memory to keep them in.
    std::array<std::uint8_t, 12> host_exit_vectors{};
    // Called as the boot file starts a program (the host then reads that
    // run's screens afresh).
    void (*on_program_start)(DosMachine&) = nullptr;
};

}  // namespace machine
