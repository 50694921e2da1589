// SPDX-License-Identifier: MIT
#include "dos/break_and_critical_error.h"

#include <cctype>
#include <string>

#include "bios/services.h"
#include "dos/guest.h"

namespace machine {
namespace {

// Keeps the interrupt table in the machine's RAM and decides, for Ctrl-C and critical errors,
// whether a program's handler or DOS's built-in answer applies. Installation points each vector at
// a stub whose address follows from its number, and comparing against that address later tells a
// program's handler from DOS's own. Both interruptions go through one dispatcher, which tries host
// handlers before the machine's handler caller and works on a copy of the caller's registers; the
// answer is read from that copy. Ending a program only sets fields in the machine and returns.
std::uint32_t vector_address(std::uint8_t vector) { return 4u * vector; }

// Stubs are four bytes apart: INT 23h has 0070:008C, and the last slot ends at 03FF, just below
// kHandlerReturn.
FarPointer dos_stub(std::uint8_t vector) { return {kDosCodeSegment, static_cast<std::uint16_t>(4 * vector)}; }

// INT 24h's AH: Fail and Retry allowed, Ignore not; the data area; read or write.
std::uint8_t critical_flags(bool writing) { return static_cast<std::uint8_t>(0x08 | 0x10 | 0x06 | (writing ? 1 : 0)); }

// Codes without a case of their own, kGeneralFailureError among them, share the general text.
const char* critical_text(std::uint8_t code) {
    switch (code) {
    case kWriteProtectError:
        return "Write protect error";
    case 0x02:
        return "Not ready error";
    case 0x04:
        return "Data error";
    case 0x08:
        return "Sector not found";
    case 0x0A:
        return "Write fault";
    case 0x0B:
        return "Read fault";
    default:
        return "General failure";
    }
}

// COMMAND.COM's handler: the error, the question, one key of A, R or F.
CriticalAction ask_user(DosMachine& m, std::uint8_t code, bool writing) {
    bios_teletype(m, std::string("\r\n") + critical_text(code) + (writing ? " writing" : " reading") + " drive A\r\n");
    for (;;) {
        bios_teletype(m, "Abort, Retry, Fail?");
        Registers key;
        bios_int16(m, key);
        // A halt counts as Fail; without this exit the loop could go on prompting on a stopped
        // machine.
        if (m.halt != Halt::none) return CriticalAction::fail;
        char c = static_cast<char>(std::toupper(key.al()));
        if (key.al() >= 0x20 && key.al() < 0x7F) bios_teletype(m, std::string(1, static_cast<char>(key.al())));
        bios_teletype(m, "\r\n");
        if (c == 'A') return CriticalAction::abort;
        if (c == 'R') return CriticalAction::retry;
        if (c == 'F') return CriticalAction::fail;
    }
}

// The program's handler of `vector` ran (true), or the vector is DOS's own.
bool call_program_handler(DosMachine& m, std::uint8_t vector, Registers& r, std::uint16_t bp) {
    FarPointer at = get_vector(m, vector);
    // An untouched vector returns false here, which tells the caller to give DOS's own answer.
    if (is_dos_vector(m, vector)) return false;
    for (const HostHandlerEntry& h : m.host_handlers)
        if (h.handler != nullptr && h.at == at) {
            h.handler(r);
            return true;
        }
    // With nothing to run code in guest memory, the outcome is the same as for a program that set
    // no handler.
    if (m.handler_caller == nullptr) return false;
    m.handler_caller->call_handler(m, vector, at, r, bp);
    return true;
}

void trace_text(DosMachine& m, const std::string& text) {
    trace(m, {TraceKind::dos_interruption, 0, 0, nullptr, text});
}

}  // namespace

void install_dos_vectors(Hardware& hw) {
    for (unsigned v = 0; v < 256; ++v) {
        std::uint32_t stub = linear(kDosCodeSegment, static_cast<std::uint16_t>(4 * v));
        hw.memory.ram[stub] = 0xCD;
        hw.memory.ram[stub + 1] = static_cast<std::uint8_t>(v);
        hw.memory.ram[stub + 2] = 0xCF;
        set_vector(hw, static_cast<std::uint8_t>(v), dos_stub(static_cast<std::uint8_t>(v)));
    }
    // The return of a handler DOS called: the CPU never runs it.
    hw.memory.ram[linear(kDosCodeSegment, kHandlerReturn)] = 0xF4;
    // A block device's header: no next driver, attribute 0.
    std::uint32_t header = linear(kDosCodeSegment, kDriveAHeader);
    for (std::uint32_t i = 0; i < 4; ++i) hw.memory.ram[header + i] = 0xFF;
    for (std::uint32_t i = 4; i < 18; ++i) hw.memory.ram[header + i] = 0;
    hw.memory.ram[header + 10] = 1;  // one unit
}

// Each entry holds the offset, then the segment, low bytes first: 34 12 70 00 reads as 0070:1234.
FarPointer get_vector(const Hardware& hw, std::uint8_t vector) {
    std::uint32_t at = vector_address(vector);
    const auto& ram = hw.memory.ram;
    return {pair(ram[at + 3], ram[at + 2]), pair(ram[at + 1], ram[at])};
}

void set_vector(Hardware& hw, std::uint8_t vector, FarPointer to) {
    std::uint32_t at = vector_address(vector);
    auto& ram = hw.memory.ram;
    ram[at] = static_cast<std::uint8_t>(to.offset);
    ram[at + 1] = static_cast<std::uint8_t>(to.offset >> 8);
    ram[at + 2] = static_cast<std::uint8_t>(to.segment);
    ram[at + 3] = static_cast<std::uint8_t>(to.segment >> 8);
}

// A table nobody filled (all zero) is DOS's own too.
bool is_dos_vector(const Hardware& hw, std::uint8_t vector) {
    // A program that puts back the DOS vector it saved therefore counts as having no handler
    // again.
    FarPointer at = get_vector(hw, vector);
    return at == dos_stub(vector) || at == FarPointer{};
}

// Covers addresses 88h to 93h, three neighbouring entries of four bytes.
void save_exit_vectors(const Hardware& hw, std::uint8_t out[12]) {
    for (std::uint32_t i = 0; i < 12; ++i) out[i] = hw.memory.ram[vector_address(0x22) + i];
}

void restore_exit_vectors(Hardware& hw, const std::uint8_t in[12]) {
    for (std::uint32_t i = 0; i < 12; ++i) hw.memory.ram[vector_address(0x22) + i] = in[i];
}

// Entries fill from the front, so a repeated address finds its own entry before a free one and
// replaces the handler. With the table full and no match, nothing is added.
void add_host_handler(DosMachine& m, FarPointer at, HostHandler handler) {
    for (HostHandlerEntry& h : m.host_handlers)
        if (h.handler == nullptr || h.at == at) {
            h = {at, handler};
            return;
        }
}

void clear_host_handlers(DosMachine& m) { m.host_handlers = {}; }

void dos_terminate(DosMachine& m, std::uint8_t type) {
    m.termination = type;
    m.exit_status = 0;
    m.program_exited = true;
}

// The setting decides only for functions not listed: 0Ch and 4Ch stay exempt even with BREAK ON.
bool checks_break(const DosMachine& m, std::uint8_t ah) {
    switch (ah) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
        return true;
    case 0x06:
    case 0x07:
    case 0x0C:
    case 0x4C:
        return false;
    default:
        return m.break_on;
    }
}

// Only looks: the flag and the key stay until answer_break clears them. A ^C behind other unread
// keys is not noticed here.
bool break_waiting(DosMachine& m) {
    Keyboard& k = m.keyboard;
    if (k.break_pressed.load(std::memory_order_acquire)) return true;
    std::uint32_t head = k.head.load(std::memory_order_acquire);
    return head != k.tail.load(std::memory_order_acquire) && k.queue[head % k.queue.size()] == 3;
}

bool answer_break(DosMachine& m, const Registers& r) {
    // DOS drops the keys typed ahead with the ^C.
    m.keyboard.break_pressed.store(false, std::memory_order_release);
    // Catching head up with tail empties the queue, the ^C included, so the same one is not
    // answered twice.
    m.keyboard.head.store(m.keyboard.tail.load(std::memory_order_acquire), std::memory_order_release);
    m.scan_pending = false;
    bios_teletype(m, "^C\r\n");
    Registers h = r;
    // Carry is the handler's answer. A flag left set by the program would end it even if the
    // handler never touched carry.
    h.carry = false;
    if (call_program_handler(m, 0x23, h, 0)) {
        if (!h.carry) {
            trace_text(m, "Ctrl-C: the program's INT 23h handler returned; the call goes on");
            return true;
        }
        trace_text(m, "Ctrl-C: the program's INT 23h handler asked to end the program");
    } else {
        trace_text(m, "Ctrl-C: DOS's own INT 23h ends the program");
    }
    dos_terminate(m, kTerminatedByBreak);
    return false;
}

CriticalAction raise_critical_error(DosMachine& m, const Registers& r, std::uint8_t code, bool writing) {
    std::string what = std::string(critical_text(code)) + (writing ? " writing" : " reading") + " drive A";
    // A critical error inside the handler fails at once, as on DOS 3 and later.
    if (m.in_critical_error) return CriticalAction::fail;
    // Stays set until an answer is in, since a handler may itself call DOS and meet another error.
    m.in_critical_error = true;
    Registers h = r;
    // AH is 1Eh for reading and 1Fh for writing, so a failed write gives AX=1F00h.
    h.ax = pair(critical_flags(writing), 0);  // AL: drive A:
    h.di = code;
    h.si = kDriveAHeader;
    CriticalAction action;
    // BP travels as a separate argument and, with SI, makes 0070:0410. An answer above 3 in AL is
    // taken as 3, Fail, which keeps the cast within the enum.
    bool program = call_program_handler(m, 0x24, h, kDosCodeSegment);
    if (program)
        action = static_cast<CriticalAction>(h.al() <= 3 ? h.al() : 3);
    else
        action = ask_user(m, code, writing);
    m.in_critical_error = false;
    // Ignore is not allowed here: DOS takes it as Fail.
    if (action == CriticalAction::ignore) action = CriticalAction::fail;
    const char* name = action == CriticalAction::retry ? "Retry" : action == CriticalAction::abort ? "Abort" : "Fail";
    trace_text(m, "critical error: " + what + "; " +
                      (program ? "the program's INT 24h handler" : "the user at DOS's prompt") + " answered " + name);
    // Comes before the Abort test, so a halted machine is not also marked as having ended its
    // program.
    if (m.halt != Halt::none) return CriticalAction::fail;
    if (action == CriticalAction::abort) dos_terminate(m, kTerminatedByCriticalError);
    return action;
}

}  // namespace machine
