// SPDX-License-Identifier: MIT
#include "dos/int21.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "bios/services.h"
#include "dos/guest.h"
#include "dos/break_and_critical_error.h"
#include "dos/clock_and_chip.h"
#include "dos/process.h"
#include "dos/program.h"
#include "dosapi/dosapi.h"
#include "hw/costs.h"

namespace machine {
namespace {

// Answers a program's INT 21h calls. dos_int21 charges the call, lets a waiting break go first,
// finds the handler for AH in kFunctions and runs it on the caller's registers, which carry both
// the arguments and the answer. Names and data are copied between guest memory and host buffers;
// file work goes to the floppy, through disk_call where a critical error can occur, and keys and
// screen output go through the BIOS services. Once the handler is back, the floppy operations it
// caused are paid for in time, and a power cut they raised is made last.
constexpr std::size_t kPathLimit = 127;

enum StandardHandle { kStdin = 0, kStdout = 1, kStderr = 2, kStdaux = 3, kStdprn = 4 };

void fail(Registers& r, std::uint16_t error) {
    r.carry = true;
    r.ax = error;
}

// A handler with nothing to return passes r.ax itself, which clears carry and leaves AX as it was.
void succeed(Registers& r, std::uint16_t ax) {
    r.carry = false;
    r.ax = ax;
}

// A floppy result: a count or handle, or a negated DOS error.
void answer(Registers& r, long result, long handle_base = 0) {
    // A result of -2 becomes AX = 2 with carry set. For open and create, handle_base moves the
    // floppy's slot 0 up to kFirstFileHandle, past the standard handles.
    if (result < 0)
        fail(r, static_cast<std::uint16_t>(-result));
    else
        succeed(r, static_cast<std::uint16_t>(result + handle_base));
}

// Undoes the base that answer adds. A handle below kFirstFileHandle comes out negative, which the
// floppy refuses as an invalid handle.
int floppy_handle(const Registers& r) { return static_cast<int>(r.bx) - kFirstFileHandle; }

// A floppy operation as DOS makes it: a critical error goes to INT 24h,
// whose Retry makes it again and whose Fail fails the call with 53h (the
// program's reason is in its handler's DI); after Abort the program has ended.
template <class Operation>
long disk_call(DosMachine& m, const Registers& r, bool writing, Operation operation) {
    // The operation may run several times, so it must work from host copies that its caller keeps
    // alive. Each try counts as a new floppy operation: a critical fault set on the 2nd write is
    // past when Retry makes the 3rd, while write protection fails every try until it is lifted.
    for (;;) {
        long result = operation();
        if (!is_critical_result(result)) return result;
        if (raise_critical_error(m, r, critical_code_of(result), writing) != CriticalAction::retry)
            return -static_cast<long>(doserr::kFailOnInt24);
    }
}

// Gives one byte per call, so an extended key takes two: F1 (AX = 3B00h) gives 00h now, and 3Bh
// from pending_scan at the next call, before the keyboard is asked again.
std::uint8_t key_input(DosMachine& m) {
    if (m.scan_pending) {
        m.scan_pending = false;
        return m.pending_scan;
    }
    if (key_queue_empty(m.keyboard)) pass_time(m.clock, m.dos_config.screen_copy_time);
    Registers key;
    bios_int16(m, key);
    // This 0 is no key but looks like the first half of an extended one, so a caller that loops
    // must test m.halt before using it.
    if (m.halt != Halt::none) return 0;
    // The 0000h a Ctrl-Break leaves comes from the console as ^C.
    if (key.ax == 0) return 3;
    if (key.al() == 0) {
        m.pending_scan = key.ah();
        m.scan_pending = true;
    }
    return key.al();
}

// Standard input is the keyboard: a line, echoed, ending with CR LF.
void read_standard_input(DosMachine& m, Registers& r) {
    std::vector<std::uint8_t> line;
    // CX limits the line with its ending. With CX = 10, "AB" and Enter store 41h 42h 0Dh 0Ah and
    // AX = 4; with CX = 1, Enter alone stores just the CR, though the LF is still echoed.
    while (line.size() < r.cx) {
        std::uint8_t c = key_input(m);
        // What was typed before the halt is still stored and counted below.
        if (m.halt != Halt::none) break;
        if (c == 0) {
            key_input(m);  // an extended key has no place in a line
            continue;
        }
        bios_teletype(m, std::string_view(reinterpret_cast<const char*>(&c), 1));
        line.push_back(c);
        if (c == '\r') {
            bios_teletype(m, "\n");
            if (line.size() < r.cx) line.push_back('\n');
            break;
        }
    }
    guest_write(m, r.ds, r.dx, line.data(), line.size());
    succeed(r, static_cast<std::uint16_t>(line.size()));
}

void print_dollar_string(DosMachine& m, const Registers& r) {
    // As far as the '$', never past the end of the segment.
    for (std::uint32_t i = 0; i < 0x10000; ++i) {
        // The cast wraps the offset, so 65536 steps visit each byte of the segment once, wherever
        // DX starts.
        std::uint8_t c = memory_read(m, linear(r.ds, static_cast<std::uint16_t>(r.dx + i)));
        if (c == '$') break;
        // A separate register set keeps the BIOS call from touching the program's registers.
        Registers t;
        t.ax = pair(0x0E, c);
        bios_int10(m, t);
    }
}

// Counts from Sunday = 0 to Saturday = 6, as DOS does: 1 January 1980, a Tuesday, gives 2.
int day_of_week(const DosDate& d) {
    using namespace std::chrono;
    return static_cast<int>(
        weekday{sys_days{year{d.year} / month{static_cast<unsigned>(d.month)} / day{static_cast<unsigned>(d.day)}}}
            .c_encoding());
}

void get_date(DosMachine& m, Registers& r) {
    poll(m.clock);
    DosDate d = dos_get_date(m.dos_clock, now(m.clock));
    // 1 January 1980 goes out as CX = 07BCh, DX = 0101h and AL = 2.
    r.cx = static_cast<std::uint16_t>(d.year);
    r.dx = pair(static_cast<std::uint8_t>(d.month), static_cast<std::uint8_t>(d.day));
    r.set_al(static_cast<std::uint8_t>(day_of_week(d)));
}

void get_time(DosMachine& m, Registers& r) {
    poll(m.clock);
    DosTime t = dos_get_time(m.dos_clock, now(m.clock));
    // 13:45:30.25 goes out as CX = 0D2Dh and DX = 1E19h.
    r.cx = pair(static_cast<std::uint8_t>(t.hour), static_cast<std::uint8_t>(t.minute));
    r.dx = pair(static_cast<std::uint8_t>(t.second), static_cast<std::uint8_t>(t.hundredths));
}

void set_date(DosMachine& m, Registers& r) {
    // The date is judged by dos_set_date; a refusal shows only as FFh in AL, and carry is left
    // alone.
    bool ok = dos_set_date(m, {r.cx, r.dh(), r.dl()});
    r.set_al(ok ? 0x00 : 0xFF);
}

void set_time(DosMachine& m, Registers& r) {
    bool ok = dos_set_time(m, {r.ch(), r.cl(), r.dh(), r.dl()});
    r.set_al(ok ? 0x00 : 0xFF);
}

// Returns a host copy, so an INT 24h handler that changes the program's memory cannot change the
// name a Retry uses. With no zero among the first 128 bytes there is no path, and the callers
// answer kPathNotFound.
std::optional<std::string> path_at(DosMachine& m, const Registers& r) {
    return guest_string(m, r.ds, r.dx, kPathLimit);
}

void create_file(DosMachine& m, Registers& r) {
    auto path = path_at(m, r);
    if (!path) return fail(r, doserr::kPathNotFound);
    answer(r, disk_call(m, r, true, [&] { return floppy_create(m.floppy, *path); }), kFirstFileHandle);
}

void open_file(DosMachine& m, Registers& r) {
    auto path = path_at(m, r);
    if (!path) return fail(r, doserr::kPathNotFound);
    // Only the low three bits choose the access; the sharing bits above them are dropped, so AL =
    // 42h opens for reading and writing.
    std::uint8_t access = r.al() & 0x07;
    if (access > 2) return fail(r, doserr::kInvalidAccess);
    OpenMode mode = access == 0 ? OpenMode::read : access == 1 ? OpenMode::write : OpenMode::read_write;
    answer(r, disk_call(m, r, false, [&] { return floppy_open(m.floppy, *path, mode); }), kFirstFileHandle);
}

void close_file(DosMachine& m, Registers& r) {
    // The standard handles hold no floppy slot, so closing one succeeds and changes nothing.
    if (r.bx < kFirstFileHandle) return succeed(r, r.ax);
    // A critical error leaves the slot open, so a Retry still has a file to close.
    answer(r, disk_call(m, r, true, [&] { return floppy_close(m.floppy, floppy_handle(r)); }));
}

void read_file(DosMachine& m, Registers& r) {
    if (r.bx == kStdin) return read_standard_input(m, r);
    // The other standard handles read as at end of file.
    if (r.bx < kFirstFileHandle) return succeed(r, 0);
    std::vector<std::uint8_t> buffer(r.cx);
    long n = disk_call(m, r, false, [&] { return floppy_read(m.floppy, floppy_handle(r), buffer.data(), r.cx); });
    // Guest memory is written only after a read that brought bytes: with CX = 512 and 100 bytes
    // left in the file, 100 are stored and AX = 100. An error or end of file leaves the program's
    // buffer untouched.
    if (n > 0) guest_write(m, r.ds, r.dx, buffer.data(), static_cast<std::size_t>(n));
    answer(r, n);
}

void write_file(DosMachine& m, Registers& r) {
    std::vector<std::uint8_t> buffer(r.cx);
    // Copied once, before the handle is looked at, so a Retry writes the same bytes.
    guest_read(m, r.ds, r.dx, buffer.data(), buffer.size());
    switch (r.bx) {
    case kStdin:
    case kStdaux:
    case kStdprn:
        // Taken and dropped, with the full count reported so that the program sees no short write.
        return succeed(r, r.cx);
    case kStdout:
    case kStderr:
        log_stream(r.bx == kStdout ? m.out : m.err,
                   std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
        return succeed(r, r.cx);
    default:
        // CX = 0 must reach the floppy too: there it cuts the file off at the current position.
        answer(r, disk_call(m, r, true, [&] { return floppy_write(m.floppy, floppy_handle(r), buffer.data(), r.cx); }));
    }
}

void delete_file(DosMachine& m, Registers& r) {
    auto path = path_at(m, r);
    if (!path) return fail(r, doserr::kPathNotFound);
    answer(r, disk_call(m, r, true, [&] { return floppy_remove(m.floppy, *path); }));
}

// DS:DX the file, ES:DI its new name.
void rename_file(DosMachine& m, Registers& r) {
    auto from = path_at(m, r);
    auto to = guest_string(m, r.es, r.di, kPathLimit);
    // Both names must be readable before the disk is asked for anything.
    if (!from || !to) return fail(r, doserr::kPathNotFound);
    answer(r, disk_call(m, r, true, [&] { return floppy_rename(m.floppy, *from, *to); }));
}

void seek_file(DosMachine& m, Registers& r) {
    if (r.bx < kFirstFileHandle) {
        r.dx = 0;
        return succeed(r, 0);
    }
    // CX:DX is one signed 32-bit offset: FFFFh:FFF6h is -10, ten bytes before the end with AL = 2.
    // Without the int32 cast a wider long would hold it as a large positive number.
    long offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.cx) << 16 | r.dx);
    // No disk_call here: floppy_seek counts no operation and meets no injected fault, so it has no
    // critical error to give.
    long at = floppy_seek(m.floppy, floppy_handle(r), offset, r.al());
    if (at < 0) return fail(r, static_cast<std::uint16_t>(-at));
    // The position goes back in DX:AX: 70000 (11170h) is DX = 0001h, AX = 1170h.
    r.dx = static_cast<std::uint16_t>(at >> 16);
    succeed(r, static_cast<std::uint16_t>(at));
}

// Device information word: bit 7 a device; for devices bit 0 console input,
// bit 1 console output; for files bits 0-5 the drive (0 = A:).
void device_information(DosMachine& m, Registers& r) {
    switch (r.bx) {
    case kStdin:
        r.dx = 0x80C1;  // the keyboard
        break;
    case kStdout:
    case kStderr:
        r.dx = 0x80C0;  // redirected to the machine's record, not the screen
        break;
    case kStdaux:
    case kStdprn:
        r.dx = 0x80C0;
        break;
    default: {
        // A seek of 0 from the current position moves nothing and fails for a handle that is not
        // open.
        if (floppy_seek(m.floppy, floppy_handle(r), 0, 1) < 0) return fail(r, doserr::kInvalidHandle);
        r.dx = 0x0000;
    }
    }
    succeed(r, r.dx);
}

void resize_memory(DosMachine& m, Registers& r) {
    std::uint16_t largest = 0;
    std::uint16_t error = arena_resize(m, r.es, r.bx, &largest);
    // BX tells the program the largest size it can have, so that it can ask again for that much.
    if (error == doserr::kInsufficientMemory) r.bx = largest;
    if (error != 0) return fail(r, error);
    succeed(r, r.ax);
}

// The command tail the parameter block at ES:BX points at.
std::string exec_tail(DosMachine& m, const Registers& r) {
    dosapi::ExecBlock block;
    guest_read(m, r.es, r.bx, &block, sizeof block);
    std::uint8_t length = 0;
    guest_read(m, block.tail.segment, block.tail.offset, &length, 1);
    // The length byte belongs to the program and may claim up to 255, so it is cut to kTailLimit.
    // The text starts one byte after it.
    std::string tail(std::min(length, dosapi::kTailLimit), '\0');
    guest_read(m, block.tail.segment, static_cast<std::uint16_t>(block.tail.offset + 1), tail.data(), tail.size());
    return tail;
}

void exec(DosMachine& m, Registers& r) {
    if (r.al() != 0x00) return fail(r, doserr::kInvalidFunction);
    auto path = path_at(m, r);
    if (!path) return fail(r, doserr::kPathNotFound);
    auto name = floppy_file_name(m.floppy, *path);
    // Everything that can be refused early is refused before load time passes or a child starts.
    if (!name || !floppy_find(m.floppy, *name)) return fail(r, doserr::kFileNotFound);
    if (m.loader == nullptr) return fail(r, doserr::kInvalidFormat);
    // The child's first argument is its full path, such as A:\PROG.EXE; the words of the tail
    // follow.
    std::vector<std::string> args{"A:\\" + *name};
    for (std::string& w : command_words(exec_tail(m, r))) args.push_back(std::move(w));
    pass_time(m.clock, load_time_of(m.floppy, args[0], m.dos_config.load_time, m.dos_config.load_time_per_kib));
    ProgramRun child = m.loader->run(m, args);
    // With the machine halted, the parent gets no answer and its registers stay as they are.
    if (m.halt != Halt::none) return;
    if (child.end == RunEnd::exited) pass_time(m.clock, m.dos_config.screen_copy_time);
    // A load error is reported with its own code; a child that ended in some other way than
    // exiting counts as a bad format.
    if (child.load_error != 0) return fail(r, child.load_error);
    if (child.end != RunEnd::exited) return fail(r, doserr::kInvalidFormat);
    // Kept for function 4Dh: how the child ended in the high byte, its exit status in the low one.
    m.child_status = pair(m.termination, static_cast<std::uint8_t>(child.exit_status));
    succeed(r, r.ax);
}

// Keys for 01h and 08h: a ^C read goes to INT 23h, and the call starts again
// when the program's handler lets it.
void checked_key_input(DosMachine& m, Registers& r) {
    for (;;) {
        std::uint8_t c = key_input(m);
        if (m.halt != Halt::none) return;
        if (c == 3 && !m.scan_pending) {
            if (!answer_break(m, r)) return;
            continue;
        }
        r.set_al(c);
        // 08h shares this handler and stays silent. The 0 that begins an extended key is not
        // echoed.
        if (r.ah() == 0x01 && c != 0) bios_teletype(m, std::string_view(reinterpret_cast<const char*>(&c), 1));
        return;
    }
}

void vector_call(DosMachine& m, Registers& r) {
    // Serves 25h and 35h, told apart by AH. Neither touches AX or carry; 35h answers in ES:BX.
    if (r.ah() == 0x25) return set_vector(m, r.al(), {r.ds, r.dx});
    FarPointer at = get_vector(m, r.al());
    r.es = at.segment;
    r.bx = at.offset;
}

// 33h: 00h gets BREAK (DL), 01h sets it from DL.
void break_setting(DosMachine& m, Registers& r) {
    if (r.al() == 0x00)
        r.dx = pair(r.dh(), m.break_on ? 1 : 0);
    else if (r.al() == 0x01)
        m.break_on = r.dl() != 0;
    else
        r.set_al(0xFF);
}

void console_output(DosMachine& m, Registers& r) {
    Registers t;
    t.ax = pair(0x0E, r.dl());
    bios_int10(m, t);
    r.set_al(r.dl());
}

// A 3 is handed over like any other byte, neither echoed nor sent to INT 23h.
void raw_key_input(DosMachine& m, Registers& r) { r.set_al(key_input(m)); }

void print_string(DosMachine& m, Registers& r) {
    print_dollar_string(m, r);
    r.set_al('$');
}

void version(DosMachine&, Registers& r) {
    r.ax = pair(0x00, 0x05);  // DOS 5.0
    r.bx = 0;
    r.cx = 0;
}

void device_control(DosMachine& m, Registers& r) {
    if (r.al() == 0x00)
        device_information(m, r);
    else
        fail(r, doserr::kInvalidFunction);
}

void exit_program(DosMachine& m, Registers& r) {
    // Only notes the end in the machine; the call itself still returns. AX = 4C03h leaves exit
    // status 3.
    m.exit_status = r.al();
    m.termination = kTerminatedNormally;
    m.program_exited = true;
}

void child_status(DosMachine& m, Registers& r) { r.ax = m.child_status; }

constexpr Int21Function kFunctions[] = {
    {0x01, DosFn::key_input_echo, "key input with echo", false, checked_key_input},
    {0x02, DosFn::console_output, "console output", false, console_output},
    {0x07, DosFn::key_input_raw, "key input", false, raw_key_input},
    {0x08, DosFn::key_input, "key input", false, checked_key_input},
    {0x09, DosFn::print_string, "print string", false, print_string},
    {0x25, DosFn::set_vector, "set vector", false, vector_call},
    {0x2A, DosFn::get_date, "get date", false, get_date},
    {0x2B, DosFn::set_date, "set date", false, set_date},
    {0x2C, DosFn::get_time, "get time", false, get_time},
    {0x2D, DosFn::set_time, "set time", false, set_time},
    {0x30, DosFn::version, "version", false, version},
    {0x33, DosFn::break_setting, "BREAK", false, break_setting},
    {0x35, DosFn::get_vector, "get vector", false, vector_call},
    {0x3C, DosFn::create, "create", true, create_file},
    {0x3D, DosFn::open, "open", true, open_file},
    {0x3E, DosFn::close, "close", false, close_file},
    {0x3F, DosFn::read, "read", false, read_file},
    {0x40, DosFn::write, "write", false, write_file},
    {0x41, DosFn::remove, "remove", true, delete_file},
    {0x42, DosFn::seek, "seek", false, seek_file},
    {0x44, DosFn::device_control, "device control", false, device_control},
    {0x4A, DosFn::resize_memory, "resize memory", false, resize_memory},
    {0x4B, DosFn::exec, "exec", true, exec},
    {0x4C, DosFn::exit, "exit", false, exit_program},
    {0x4D, DosFn::child_status, "child status", false, child_status},
    {0x56, DosFn::rename, "rename", true, rename_file},
};

}  // namespace

const Int21Function* int21_function(std::uint8_t ah) {
    // The first match wins, so an AH value needs a single entry, and the table's order does not
    // matter otherwise. The pointer stays valid for the whole run, as the table is constant.
    for (const Int21Function& f : kFunctions)
        if (f.ah == ah) return &f;
    return nullptr;
}

void dos_int21(DosMachine& m, Registers& r) {
    advance(m.clock, kServiceCallCost);
    // A waiting break is answered before the function starts; if the program may not go on, the
    // function is not run at all.
    if (checks_break(m, r.ah()) && break_waiting(m) && !answer_break(m, r)) return;
    const int operations = m.floppy.faults.operations;
    if (const Int21Function* f = int21_function(r.ah()))
        f->run(m, r);
    else
        fail(r, doserr::kInvalidFunction);
    // Charged by the count, so retries cost as well: a create that meets a critical error and is
    // then done again pays file_op_time twice. An operation the power cut forestalled was not
    // counted and costs nothing.
    if (m.floppy.faults.operations > operations)
        pass_time(m.clock, m.dos_config.file_op_time * (m.floppy.faults.operations - operations));
    // The power switch set at a file operation: the disk has done what it
    // was going to, and the program never sees the answer.
    if (m.floppy.faults.power_off_now) {
        // Cleared first, so that one raised flag cuts the power once.
        m.floppy.faults.power_off_now = false;
        cut_power(m);
    }
}

}  // namespace machine
