// SPDX-License-Identifier: MIT
// DOS's interrupt vectors and the two interruptions DOS raises inside a
// program: Ctrl-C/Ctrl-Break (INT 23h) and critical errors (INT 24h). A
// program's own handler runs where its vector points; DOS's own handlers
// end the program (INT 23h) or ask "Abort, Retry, Fail?" (INT 24h), as
// COMMAND.COM's do.
#pragma once

#include <cstdint>

#include "dos/dos_machine.h"
#include "hw/registers.h"

namespace machine {

// DOS's own code: every vector points at "INT n; IRET" here, so a program
// that calls through the table reaches the same service.
inline constexpr std::uint16_t kDosCodeSegment = 0x0070;
// Where a handler DOS calls returns to (the CPU stops there), and the device
// header BP:SI points at for a critical error of drive A:.
inline constexpr std::uint16_t kHandlerReturn = 0x0400;
inline constexpr std::uint16_t kDriveAHeader = 0x0410;

// Every vector to DOS's own code, and its code there.
void install_dos_vectors(Hardware& hw);
FarPointer get_vector(const Hardware& hw, std::uint8_t vector);
void set_vector(Hardware& hw, std::uint8_t vector, FarPointer at);
bool is_dos_vector(const Hardware& hw, std::uint8_t vector);

// The vectors DOS puts back when a program ends (INT 22h, 23h, 24h): 12 bytes.
void save_exit_vectors(const Hardware& hw, std::uint8_t out[12]);
void restore_exit_vectors(Hardware& hw, const std::uint8_t in[12]);

// A handler of the linked-in program, at an address of its own choosing.
void add_host_handler(DosMachine& m, FarPointer at, HostHandler handler);
void clear_host_handlers(DosMachine& m);

// Ends the running program as DOS does for a Ctrl-C or a critical error's
// Abort: exit code 0, the termination type for INT 21h 4Dh's AH.
void dos_terminate(DosMachine& m, std::uint8_t type);

// A Ctrl-C or Ctrl-Break waiting for DOS: the break DOS noted (its INT 1Bh
// handler), or a ^C first in the keyboard buffer.
bool break_waiting(DosMachine& m);
// DOS's answer to it at INT 21h function `r.ah()`: echoes ^C, flushes the
// keys and raises INT 23h with the caller's registers. True when the program
// goes on (its handler returned); false when it was ended.
bool answer_break(DosMachine& m, const Registers& r);
// Whether function AH checks for ^C: the character functions always, the
// others with BREAK ON; 06h and 07h never.
bool checks_break(const DosMachine& m, std::uint8_t ah);

// Critical error codes (INT 24h's DI), and what a handler answers in AL.
inline constexpr std::uint8_t kWriteProtectError = 0x00;
inline constexpr std::uint8_t kGeneralFailureError = 0x0C;
enum class CriticalAction : std::uint8_t { ignore = 0, retry = 1, abort = 2, fail = 3 };

// A critical error on drive A: during the caller's INT 21h call (its
// registers in r): INT 24h asks the program's handler or DOS's own prompt.
// Ignore is not offered; what comes back is retry, fail or abort (the
// program then already ended).
CriticalAction raise_critical_error(DosMachine& m, const Registers& r, std::uint8_t code, bool writing);

}  // namespace machine
