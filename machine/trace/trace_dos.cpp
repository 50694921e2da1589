// SPDX-License-Identifier: MIT
#include <cstdio>

#include "dos/guest.h"
#include "dos/int21.h"
#include "dos/program.h"
#include "dosapi/dosapi.h"
#include "text/key_names.h"
#include "trace/trace_describers.h"
#include "text/date_time.h"

namespace machine {
namespace {

std::string date_text(const DosDate& d) { return dos_date_text(d.year, d.month, d.day); }

// Compares a date DOS has just given with the last one known and reports a difference. With no
// date known yet it only stores the new one. clock_set and describe_dos_clock_start store dates in
// the same state, so a date the program set itself is not reported as one that moved on.
void check_dos_date(TraceWriter& w, const DosDate& read) {
    TraceState& t = w.state();
    if (t.dos_date_known && !(read == t.dos_date)) {
        std::string why;
        // A cause is named only for these exact pairs, so the last known date must be the very day
        // before the jump: 1999-12-30 followed by 1980-01-01 is reported without a reason.
        if (t.dos_date == DosDate{1999, 12, 31} && read == DosDate{1980, 1, 1})
            why = " (this BIOS's date does not reach 2000)";
        else if (t.dos_date == DosDate{2000, 2, 28} && read == DosDate{2000, 3, 1})
            why = " (this BIOS's date skips 29 February 2000)";
        // line() first puts out the held group of date reads, so reads from before and after the
        // jump do not share a trace line.
        w.line("DOS date moved on: " + date_text(t.dos_date) + " -> " + date_text(read) + why);
    }
    t.dos_date = read;
    t.dos_date_known = true;
}

const char* error_name(std::uint16_t code) {
    switch (code) {
    case doserr::kInvalidFunction:
        return "invalid function";
    case doserr::kFileNotFound:
        return "file not found";
    case doserr::kPathNotFound:
        return "path not found";
    case doserr::kTooManyOpenFiles:
        return "too many open files";
    case doserr::kAccessDenied:
        return "access denied";
    case doserr::kInvalidHandle:
        return "invalid handle";
    case doserr::kInvalidFormat:
        return "invalid format";
    case doserr::kInvalidAccess:
        return "invalid access code";
    case doserr::kWriteProtected:
        return "write-protected";
    case doserr::kGeneralFailure:
        return "general failure";
    case doserr::kFailOnInt24:
        return "failed at a critical error";
    default:
        return "error";
    }
}

// AX holds an error code only when carry is set; otherwise it is the call's result, such as a
// handle or a byte count, and must not be read as an error.
std::string dos_result(const Registers& r) {
    if (!r.carry) return "";
    return "error " + std::to_string(r.ax) + " (" + error_name(r.ax) + ")";
}

// The injected faults this one operation set off.
void check_faults(TraceWriter& w, const ServiceCall& call, DosFn fn, const Registers& out) {
    // The fault counters run on through the whole session, so a fault is tied to this call by
    // comparing them with the copy taken when the call began.
    const Registers& in = call.in;
    const FloppyFaults& before = call.faults_before;
    const FloppyFaults& now = w.machine().floppy.faults;
    if (now.fail_op) {
        auto i = static_cast<std::size_t>(*now.fail_op);
        // Fires once, in the call that brings the count to fail_nth. With fail_nth 3, a call
        // moving the count from 2 to 3 is reported; one moving it from 3 to 4, or leaving it at 3,
        // is not.
        if (before.op_counts[i] != now.op_counts[i] && now.op_counts[i] == now.fail_nth)
            w.line(std::string("injected fault fired: ") + file_op_name(*now.fail_op) + " number " +
                   std::to_string(now.fail_nth) + " fails (fail=" + file_op_name(*now.fail_op) + ":" +
                   std::to_string(now.fail_nth) + ")");
    }
    if (now.write_protect && out.carry && out.ax == doserr::kFailOnInt24)
        w.line("injected fault fired: write-protect refused it");
    // DOS reports a full disk as a successful write that took fewer bytes than asked: carry clear,
    // with AX 100 for a CX of 512, say. A negative disk_full_after means no such fault is set.
    if (now.disk_full_after >= 0 && fn == DosFn::write && !out.carry && out.ax < in.cx)
        w.line("injected fault fired: disk full after " + std::to_string(now.disk_full_after) + " bytes, " +
               std::to_string(out.ax) + " of " + std::to_string(in.cx) + " written");
}

// Remembers the path behind a new handle for later lines. The field keeps 15 characters, so
// C:\DATA\REPORT.TXT becomes C:\DATA\REPORT. and handles beyond the table stay unnamed. Closing
// does not clear a name; the next open of that number replaces it.
void name_handle(TraceWriter& w, const Registers& out, std::string_view name) {
    if (out.carry) return;
    std::size_t h = out.ax;
    if (h < w.state().handle_names.size()) put(w.state().handle_names[h], name);
}

std::string_view handle_name(TraceWriter& w, std::uint16_t handle) {
    if (handle >= w.state().handle_names.size()) return "";
    return view(w.state().handle_names[handle]);
}

// DOS delivers an extended key in two calls: the first gives 0, the next the scan code. F1 comes
// as 0, then 3Bh, and makes one trace line, written at the second call. The extended_key flag
// carries the first half over between calls.
void key_read(TraceWriter& w, const Registers& out) {
    TraceState& t = w.state();
    if (w.machine().halt != Halt::none) return;
    // This must be tested before AL is looked at, or the scan code would be named as an ordinary
    // character.
    if (t.extended_key) {
        t.extended_key = false;
        w.line("key delivered: " + key_name(0, out.al()));
    } else if (out.al() == 0) {
        t.extended_key = true;
    } else {
        w.line("key delivered: " + key_name(out.al(), 0));
    }
}

// Reports a date or time the program set and what that did to the clock chip, found by comparing
// the chip with call.chip_before. That copy must therefore have been taken before DOS ran the
// call.
void clock_set(TraceWriter& w, const ServiceCall& call, const Registers& out) {
    const DosMachine& m = w.machine();
    const Registers& in = call.in;
    bool date = in.ah() == 0x2B;
    std::string what = date ? "DOS set date " + date_text({in.cx, in.dh(), in.dl()})
                            : "DOS set time " + dos_time_text(in.ch(), in.cl(), in.dh(), in.dl());
    // DOS answers AL = 0 when it took the value. A refused one leaves the remembered dates as they
    // were.
    if (out.al() != 0) {
        w.line(what + ": refused");
        return;
    }
    std::string changes = m.rtc.config.kind == ChipKind::none ? "" : chip_changes_since(m, call.chip_before);
    // Used only when no register changed. Setting 2000-01-01 on a BIOS without sets_2000 gets the
    // first reason; a time, or a date before 2000, gets the second.
    std::string unchanged = date && !m.bios.config.sets_2000 && in.cx >= 2000
                                ? "the chip did not change: this BIOS refuses to write a date from 2000 on"
                                : "the chip did not change: it held these values already";
    w.line(what + ": done; " +
           (m.rtc.config.kind == ChipKind::none ? std::string("no clock chip to write")
            : changes.empty()                   ? unchanged
                                                : "the BIOS wrote the chip: " + changes));
    chip_date_written(w);
    // The new date becomes the known one, so the next date read is compared with it and not with
    // the date before the change.
    if (date) {
        w.state().dos_date = {in.cx, in.dh(), in.dl()};
        w.state().dos_date_known = true;
    }
}

// Handles read, write and seek. Text for the standard streams is shown as it is, failures get a
// line of their own, and successful file calls are only added to the handle's tally, which keeps
// long runs of small reads to one line.
void handle_io(TraceWriter& w, const ServiceCall& call, const Int21Function& f, const Registers& out) {
    const Registers& in = call.in;
    // Handles 1 and 2 are standard output and standard error; the text is the CX bytes at DS:DX in
    // the guest's memory.
    if (f.fn == DosFn::write && (in.bx == 1 || in.bx == 2)) {
        std::string text(in.cx, '\0');
        guest_read(w.machine(), in.ds, in.dx, text.data(), text.size());
        w.output(static_cast<std::uint8_t>(in.bx), text);
        return;
    }
    if (in.bx < kFirstFileHandle) return;
    if (out.carry) {
        w.line(std::string(f.name) + " handle " + std::to_string(in.bx) + " (" + std::string(handle_name(w, in.bx)) +
               ") -> " + dos_result(out));
        check_faults(w, call, f.fn, out);
        return;
    }
    // A handle beyond the tally table gives nullptr and is not counted, but its faults are still
    // checked below.
    if (HandleIo* io = w.file_io(in.bx)) {
        if (f.fn == DosFn::read) {
            io->reads++;
            // AX is what was really transferred: a read of 512 bytes that meets the end of the
            // file after 100 adds 100.
            io->bytes_read += out.ax;
        } else if (f.fn == DosFn::write) {
            io->writes++;
            io->bytes_written += out.ax;
        } else {
            io->seeks++;
        }
    }
    // Must follow the tally update: a fault line flushes the held tally, which then already
    // includes this call.
    check_faults(w, call, f.fn, out);
}

}  // namespace

bool dos_call_writes_chip(const Registers& in) {
    const Int21Function* f = int21_function(in.ah());
    return f != nullptr && (f->fn == DosFn::set_date || f->fn == DosFn::set_time);
}

// Copies the path names out of guest memory while the call is starting, since the program's memory
// may hold something else by the time describe_dos_end needs them. A path that can't be read is
// kept as "?".
void describe_dos_begin(TraceWriter& w, ServiceCall& call) {
    const Registers& r = call.in;
    const Int21Function* f = int21_function(r.ah());
    if (f == nullptr || !f->takes_path) return;
    put(call.path, guest_string(w.machine(), r.ds, r.dx, 127).value_or("?"));
    // Rename takes its second name at ES:DI; the first is at DS:DX like the other paths.
    if (f->fn == DosFn::rename) put(call.second_path, guest_string(w.machine(), r.es, r.di, 127).value_or("?"));
    // Said now and not at the end, because the lines of the program being run come before the exec
    // call returns.
    if (f->fn == DosFn::exec) w.line("program runs " + std::string(view(call.path)) + " (INT 21h 4Bh)");
}

void describe_dos_end(TraceWriter& w, const ServiceCall& call, const Registers& out) {
    const Registers& in = call.in;
    const Int21Function* f = int21_function(in.ah());
    if (f == nullptr) return;
    std::string path(view(call.path));
    switch (f->fn) {
    case DosFn::key_input_echo:
    case DosFn::key_input_raw:
    case DosFn::key_input:
        key_read(w, out);
        break;
    case DosFn::get_date: {
        DosDate d{out.cx, out.dh(), out.dl()};
        // The check comes before grouped(), so that after a jump the new date starts a group of
        // its own.
        check_dos_date(w, d);
        w.grouped("DOS date read", date_text(d));
        break;
    }
    case DosFn::get_time:
        w.grouped("DOS time read", dos_time_text(out.ch(), out.cl(), out.dh(), out.dl()));
        break;
    case DosFn::set_date:
    case DosFn::set_time:
        clock_set(w, call, out);
        break;
    case DosFn::create:
    case DosFn::open: {
        std::string what = std::string(f->name) + " " + path;
        if (f->fn == DosFn::open) what += in.al() == 0 ? " to read" : in.al() == 1 ? " to write" : " to read and write";
        w.line(what + " -> " + (out.carry ? dos_result(out) : "handle " + std::to_string(out.ax)));
        // Naming comes after line(), which flushes any held file tally. The tally looks names up
        // when it is written, so naming first could put the new file's name on the old file's
        // reads.
        name_handle(w, out, path);
        check_faults(w, call, f->fn, out);
        break;
    }
    case DosFn::close:
        if (in.bx < kFirstFileHandle) break;
        w.line("close handle " + std::to_string(in.bx) + " (" + std::string(handle_name(w, in.bx)) + ")" +
               (out.carry ? " -> " + dos_result(out) : ""));
        check_faults(w, call, f->fn, out);
        break;
    case DosFn::read:
    case DosFn::write:
    case DosFn::seek:
        handle_io(w, call, *f, out);
        break;
    case DosFn::remove:
        w.line("remove " + path + (out.carry ? " -> " + dos_result(out) : " -> done"));
        check_faults(w, call, f->fn, out);
        break;
    case DosFn::rename:
        w.line("rename " + path + " to " + std::string(view(call.second_path)) +
               (out.carry ? " -> " + dos_result(out) : " -> done"));
        check_faults(w, call, f->fn, out);
        break;
    case DosFn::exec:
        if (w.machine().halt == Halt::none) w.line("program ran " + path + (out.carry ? " -> " + dos_result(out) : ""));
        break;
    default:
        break;
    }
}

// Unlike DOS, the BIOS gives character and scan code in one answer, AL and AH, so no state is
// carried between calls.
void describe_bios_key(TraceWriter& w, const BiosFunction& f, const Registers& out) {
    if (f.fn == BiosFn::read_key && w.machine().halt == Halt::none)
        w.line("key delivered: " + key_name(out.al(), out.ah()));
}

void describe_dos_clock_start(TraceWriter& w) {
    DosMachine& m = w.machine();
    // Date and time are both worked out from this one moment, so midnight can't fall between them.
    MachineTime t = now(m.clock);
    DosDate d = dos_get_date(m.dos_clock, t);
    DosTime tm = dos_get_time(m.dos_clock, t);
    std::string text = "DOS takes its date and time from the chip: " + date_text(d) + " " +
                       dos_time_text(tm.hour, tm.minute, tm.second, tm.hundredths);
    if (m.rtc.config.kind == ChipKind::none)
        text = "DOS starts its clock without a chip: " + date_text(d) + " " +
               dos_time_text(tm.hour, tm.minute, tm.second, tm.hundredths);
    else if (d == DosDate{1980, 1, 4})
        text += " (the chip's " + chip_date_text(m) + " is no date DOS takes, so DOS starts at 1980-01-04)";
    w.line(text);
    // Gives check_dos_date its starting point: even the program's first date read can then show a
    // jump.
    w.state().dos_date = d;
    w.state().dos_date_known = true;
}

}  // namespace machine
