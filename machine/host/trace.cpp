/*
 * Turns a machine's hardware and service events into the lines of a trace. Events enter at
 * trace_hook, which sends each to the code for its port, interrupt or boot stage. Most of that
 * code either writes a line at once or adds to the one held line, where like events in a row are
 * gathered. Whatever writes a line must first flush the held one, or the trace would fall out of
 * order. A service call is recorded when it begins and compared with the machine when it ends, and
 * the last dates seen are remembered so that a clock moving by itself can be told from one being
 * set.
 */
#include "host/trace.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "dos/errors.h"
#include "dos/guest.h"
#include "dos/program.h"
#include "hw/bus.h"
#include "host/machine.h"

namespace machine {
namespace {

using namespace std::chrono;

// Text longer than N - 1 is cut, so a terminating zero always fits. The fixed arrays keep the
// characters inside the machine record itself, which the child process shares.
template <std::size_t N>
void put(std::array<char, N>& to, std::string_view text) {
    std::size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.data(), n, to.begin());
    to[n] = '\0';
}

// The counterpart of put: reads up to the first zero byte, and never past the array. The result
// points into the array, so it must be used or copied before the array is overwritten or cleared.
template <std::size_t N>
std::string_view view(const std::array<char, N>& text) {
    return std::string_view(text.data(), ::strnlen(text.data(), N));
}

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// The whole line goes out in one write, so that a program's child process
// and centurio-pc never cut into each other's lines.
void write_line(const TraceState& t, const std::string& line) {
    const char* data = line.data();
    std::size_t left = line.size();
    // A short write goes on from where it stopped and an interrupted one is tried again. On
    // another failure the rest of the line is dropped without a word, so that a broken trace does
    // not stop the run.
    while (left > 0) {
        ssize_t n = ::write(t.fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Machine time counts from power-on, and adding it to the power-on moment gives the true time.
// With power on at 1999-12-31 23:59:58.75 and `at` 1.5 s, the line starts "1.500000 s  2000-01-01
// 00:00:00.25". The milliseconds are divided by 10 to show hundredths.
std::string stamp(const Machine& m, MachineTime at) {
    TrueTime truth = m.power_on + at;
    auto day = floor<days>(truth);
    year_month_day ymd{day};
    hh_mm_ss hms{floor<milliseconds>(truth - day)};
    char text[80];
    std::snprintf(text, sizeof text, "%11.6f s  %04d-%02u-%02u %02lld:%02lld:%02lld.%02lld  ",
                  duration<double>(at).count(), int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                  static_cast<long long>(hms.hours().count()), static_cast<long long>(hms.minutes().count()),
                  static_cast<long long>(hms.seconds().count()), static_cast<long long>(hms.subseconds().count() / 10));
    return text;
}

// Writes without looking at the held line, so the caller must have flushed it already. flush
// itself writes through here, because going through line would call flush again.
void emit_at(Machine& m, MachineTime at, std::string_view text) {
    write_line(m.tracing, stamp(m, at) + std::string(text) + "\n");
}

// Text a program wrote, as one line: controls shown, nothing long.
std::string shown_text(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        // A DOS line end, CR LF, comes out as the two characters \n alone. Other control and
        // non-ASCII bytes become hex, so the bytes 41 07 0D 0A are shown as A0x07\n.
        if (c == '\r') continue;
        if (c == '\n') out += "\\n";
        else if (c < 0x20 || c >= 0x7F) out += hex2(c);
        else out += static_cast<char>(c);
    }
    return out;
}

// One entry for each handle used since the counts were last cleared, for example "file I/O: handle
// 5 (A.DAT), read 1024 bytes in 2 calls, 1 seeks". Names are looked up now, not when the I/O took
// place, so a handle must not be renamed while its counts are still held.
std::string io_summary(const TraceState& t) {
    std::string text = "file I/O:";
    bool first = true;
    for (std::size_t h = 0; h < t.io.size(); ++h) {
        const HandleIo& io = t.io[h];
        if (io.reads + io.writes + io.seeks == 0) continue;
        text += first ? " " : "; ";
        first = false;
        std::string_view name = view(t.handle_names[h]);
        text += "handle " + std::to_string(h) + (name.empty() ? "" : " (" + std::string(name) + ")");
        if (io.reads) text += ", read " + std::to_string(io.bytes_read) + " bytes in " + std::to_string(io.reads) + " calls";
        if (io.writes)
            text += ", wrote " + std::to_string(io.bytes_written) + " bytes in " + std::to_string(io.writes) + " calls";
        if (io.seeks) text += ", " + std::to_string(io.seeks) + " seeks";
    }
    return text;
}

// Writes the held line, if there is one, and empties the holder. The line carries the time of its
// first event, not the time of the flush.
void flush(Machine& m) {
    TraceState& t = m.tracing;
    HeldLine& h = t.held;
    switch (h.kind) {
    case HeldLine::Kind::none: return;
    case HeldLine::Kind::grouped: {
        std::string text(view(h.key));
        // A single event prints as "key value". Several whose first and last values agree print as
        // "key value (x 3)", otherwise as "key x 3: first .. last". The values in between are not
        // kept. An empty value leaves no trailing space.
        if (h.count == 1) {
            if (h.first[0] != '\0') text += " " + std::string(view(h.first));
        } else if (view(h.first) == view(h.last)) {
            if (h.first[0] != '\0') text += " " + std::string(view(h.first));
            text += " (x " + std::to_string(h.count) + ")";
        } else {
            text += " x " + std::to_string(h.count) + ": " + std::string(view(h.first)) + " .. " + std::string(view(h.last));
        }
        emit_at(m, h.at, text);
        break;
    }
    case HeldLine::Kind::file_io:
        emit_at(m, h.at, io_summary(t));
        // The counts live outside the held line, so they have to be cleared here as well, or the
        // next summary would count this I/O again.
        t.io.fill(HandleIo{});
        break;
    case HeldLine::Kind::output:
        emit_at(m, h.at, std::string(h.stream == 1 ? "standard output: '" : "standard error: '") +
                             shown_text(view(h.text)) + "'");
        break;
    }
    h = HeldLine{};
}

MachineTime at_now(const Machine& m) { return now(m.clock); }

// For an event that stands by itself. What was held happened earlier, so it goes out first.
void line(Machine& m, std::string_view text) {
    flush(m);
    emit_at(m, at_now(m), text);
}

// Like events in a row make one line: `key`, then the value, or the first
// and last values and how many.
void grouped(Machine& m, std::string_view key, std::string_view value) {
    HeldLine& h = m.tracing.held;
    // The stored key is cut to 63 characters by put, so a longer key would never match itself here
    // and each of its events would get its own line. Keys have to stay short.
    if (h.kind == HeldLine::Kind::grouped && view(h.key) == key) {
        h.count++;
        put(h.last, value);
        return;
    }
    flush(m);
    h.kind = HeldLine::Kind::grouped;
    h.at = at_now(m);
    h.count = 1;
    put(h.key, key);
    put(h.first, value);
    put(h.last, value);
}

// Gathers what a program writes in pieces to one stream into one line. A change of stream, or
// another kind of event, ends it.
void output(Machine& m, std::uint8_t stream, std::string_view text) {
    HeldLine& h = m.tracing.held;
    if (!(h.kind == HeldLine::Kind::output && h.stream == stream)) {
        flush(m);
        h.kind = HeldLine::Kind::output;
        h.at = at_now(m);
        h.stream = stream;
    }
    std::string joined = std::string(view(h.text)) + std::string(text);
    // Up to 159 characters are kept. Text beyond that until the next flush is missing from the
    // trace, though the program did write it.
    put(h.text, joined);
    // A whole line of text is a line of the trace.
    if (!text.empty() && text.back() == '\n') flush(m);
}

// Gives the counters to add to, or null for a handle outside the table (0 to 23). The flush must
// come before the caller counts, so that the summary being held is the one the new numbers belong
// to.
HandleIo* file_io(Machine& m, int handle) {
    if (handle < 0 || handle >= static_cast<int>(m.tracing.io.size())) return nullptr;
    HeldLine& h = m.tracing.held;
    if (h.kind != HeldLine::Kind::file_io) {
        flush(m);
        h.kind = HeldLine::Kind::file_io;
        h.at = at_now(m);
    }
    return &m.tracing.io[static_cast<std::size_t>(handle)];
}

// ---- the clock chip ----

const char* register_name(std::uint8_t reg, std::uint8_t century_register) {
    switch (reg) {
    case cmos::kSeconds: return "seconds";
    case cmos::kMinutes: return "minutes";
    case cmos::kHours: return "hours";
    case cmos::kDayOfWeek: return "day of week";
    case cmos::kDayOfMonth: return "day";
    case cmos::kMonth: return "month";
    case cmos::kYear: return "year";
    case cmos::kStatusA: return "status A";
    case cmos::kStatusB: return "status B";
    case cmos::kStatusC: return "status C";
    case cmos::kStatusD: return "status D";
    default: break;
    }
    // Tested before the fixed numbers below, so that 0x32 or 0x37 is called "century" on a machine
    // whose BIOS keeps the century there.
    if (reg == century_register) return "century";
    if (reg == 0x32 || reg == 0x37) return "century of other BIOSes";
    return nullptr;
}

std::string register_text(const Machine& m, std::uint8_t reg) {
    const char* name = register_name(reg, m.bios.century_register);
    return hex2(reg) + (name ? std::string(" (") + name + ")" : "");
}

// A copy of the chip as it stands now, without touching the machine's own.
Rtc chip_now(const Machine& m, Rtc chip) {
    // The seconds are read only to bring the copy up to the present, and the value is thrown away.
    // `chip` is passed by value, so whatever the read changes stays in the copy.
    if (m.rtc.kind != ChipKind::none) rtc_read_register(chip, cmos::kSeconds, now(m.clock));
    return chip;
}

// The registers are printed as hex digits because the chip's values are taken as BCD: century 0x19
// and year 0x99 read "1999". Nothing is converted, so an impossible date shows just as the chip
// holds it.
std::string chip_date_text(const Rtc& chip, std::uint8_t century_register) {
    const auto& r = chip.registers;
    char text[64];
    std::snprintf(text, sizeof text, "%02X%02X-%02X-%02X %02X:%02X:%02X", r[century_register], r[cmos::kYear],
                  r[cmos::kMonth], r[cmos::kDayOfMonth], r[cmos::kHours], r[cmos::kMinutes], r[cmos::kSeconds]);
    return text;
}

// The registers a write changed, "0x09 (year) = 0x99, ...": the clock
// registers and RAM, not the status bits that move by themselves.
std::string chip_changes(const Machine& m, const Rtc& before, const Rtc& after) {
    std::string text;
    for (std::size_t reg = 0; reg < after.registers.size(); ++reg) {
        // Both copies should be brought to the same moment with chip_now before they come here.
        // Otherwise the seconds that passed between them would look like a write.
        if (reg == cmos::kStatusA || reg == cmos::kStatusC) continue;
        if (before.registers[reg] == after.registers[reg]) continue;
        text += (text.empty() ? "" : ", ") + register_text(m, static_cast<std::uint8_t>(reg)) + " " +
                hex2(before.registers[reg]) + " -> " + hex2(after.registers[reg]);
    }
    return text;
}

// Day, month, year, century, in that order; check_chip_date and date_bytes_text index the array by
// it.
std::array<std::uint8_t, 4> date_bytes(const Machine& m) {
    const auto& r = m.rtc.registers;
    return {r[cmos::kDayOfMonth], r[cmos::kMonth], r[cmos::kYear], r[m.bios.century_register]};
}

std::string date_bytes_text(const std::array<std::uint8_t, 4>& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%02X%02X-%02X-%02X", d[3], d[2], d[1], d[0]);
    return text;
}

// The chip's date moved on by itself since it was last seen: say so, and why
// it moved as it did when this chip is the kind that gets it wrong.
void check_chip_date(Machine& m) {
    if (m.rtc.kind == ChipKind::none) return;
    TraceState& t = m.tracing;
    auto seen = date_bytes(m);
    // The first date seen is only remembered, as there is nothing to compare it with.
    if (t.chip_date_known && seen != t.chip_date) {
        std::string why;
        // After 31 December 1999 the bytes go from 31 12 99 19 to 01 01 00 and a century. If that
        // is still 0x19, the first reason applies and the line ends in "1900-01-01"; with 0x20 it
        // is the second. The third needs a step from 28 February straight into March in year 00.
        // Any other change is reported without a reason.
        if (t.chip_date[2] == 0x99 && seen[2] == 0x00 && seen[3] == t.chip_date[3])
            why = " (this chip does not count the century: the century byte is only RAM and stays " + hex2(seen[3]) + ")";
        else if (t.chip_date[2] == 0x99 && seen[2] == 0x00)
            why = " (the chip counts the century on)";
        else if (seen[2] == 0x00 && t.chip_date[1] == 0x02 && t.chip_date[0] == 0x28 && seen[1] == 0x03)
            why = " (this chip takes 2000 for a common year: no 29 February)";
        line(m, "chip date moved on: " + date_bytes_text(t.chip_date) + " -> " + date_bytes_text(seen) + why);
    }
    t.chip_date = seen;
    t.chip_date_known = true;
}

// After a write the chip holds what was written: not a date moving on.
void chip_date_written(Machine& m) {
    // Has to follow every traced write to the chip. Without it the next chip read would report the
    // program's own change as the date moving on.
    m.tracing.chip_date = date_bytes(m);
    m.tracing.chip_date_known = true;
}

// ---- DOS ----

std::string date_text(const DosDate& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

std::string time_text(int h, int mi, int s, int hu) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", h, mi, s, hu);
    return text;
}

// Compares the date DOS just gave with the last one known and names the two jumps it can explain,
// 1999-12-31 to 1980-01-01 and 2000-02-28 to 2000-03-01. A normal midnight is reported too,
// without a reason. The first date is only remembered.
void check_dos_date(Machine& m, const DosDate& read) {
    TraceState& t = m.tracing;
    if (t.dos_date_known && !(read == t.dos_date)) {
        std::string why;
        if (t.dos_date == DosDate{1999, 12, 31} && read == DosDate{1980, 1, 1})
            why = " (this BIOS's date does not reach 2000)";
        else if (t.dos_date == DosDate{2000, 2, 28} && read == DosDate{2000, 3, 1})
            why = " (this BIOS's date skips 29 February 2000)";
        line(m, "DOS date moved on: " + date_text(t.dos_date) + " -> " + date_text(read) + why);
    }
    t.dos_date = read;
    t.dos_date_known = true;
}

const char* error_name(std::uint16_t code) {
    switch (code) {
    case doserr::kInvalidFunction: return "invalid function";
    case doserr::kFileNotFound: return "file not found";
    case doserr::kPathNotFound: return "path not found";
    case doserr::kTooManyOpenFiles: return "too many open files";
    case doserr::kAccessDenied: return "access denied";
    case doserr::kInvalidHandle: return "invalid handle";
    case doserr::kInvalidFormat: return "invalid format";
    case doserr::kInvalidAccess: return "invalid access code";
    case doserr::kWriteProtected: return "write-protected";
    case doserr::kGeneralFailure: return "general failure";
    case doserr::kFailOnInt24: return "failed at a critical error";
    default: return "error";
    }
}

std::string dos_result(const Registers& r) {
    // Carry clear means success, and AX then holds a result, not an error code.
    if (!r.carry) return "";
    return "error " + std::to_string(r.ax) + " (" + error_name(r.ax) + ")";
}

// The injected faults this one operation set off.
void check_faults(Machine& m, const ServiceCall& call, const Registers& out) {
    const Registers& in = call.in;
    const FloppyFaults& before = call.faults_before;
    const FloppyFaults& now = m.floppy.faults;
    if (now.fail_op) {
        auto i = static_cast<std::size_t>(*now.fail_op);
        // The count must have changed during this call and have just reached the chosen number.
        // With fail_nth 3, a call that takes the count from 2 to 3 is reported; one from 3 to 4 is
        // not, nor is a call that leaves it at 3.
        if (before.op_counts[i] != now.op_counts[i] && now.op_counts[i] == now.fail_nth)
            line(m, std::string("injected fault fired: ") + file_op_name(*now.fail_op) + " number " +
                        std::to_string(now.fail_nth) + " fails (fail=" + file_op_name(*now.fail_op) + ":" +
                        std::to_string(now.fail_nth) + ")");
    }
    if (now.write_protect && out.carry && out.ax == doserr::kFailOnInt24) line(m, "injected fault fired: write-protect refused it");
    // DOS reports a full disk as a write that succeeds but is short: carry is clear and AX is less
    // than CX, say 100 of 512 bytes.
    if (now.disk_full_after >= 0 && in.ah() == 0x40 && !out.carry && out.ax < in.cx)
        line(m, "injected fault fired: disk full after " + std::to_string(now.disk_full_after) + " bytes, " +
                    std::to_string(out.ax) + " of " + std::to_string(in.cx) + " written");
}

void name_handle(Machine& m, const Registers& out, std::string_view name) {
    // On failure AX is an error code. Taken as a handle, error 5 would rename handle 5.
    if (out.carry) return;
    std::size_t h = out.ax;
    // Names are cut to 15 characters. A name stays after the file is closed, until the same handle
    // number is given out again.
    if (h < m.tracing.handle_names.size()) put(m.tracing.handle_names[h], name);
}

std::string_view handle_name(const Machine& m, std::uint16_t handle) {
    if (handle >= m.tracing.handle_names.size()) return "";
    return view(m.tracing.handle_names[handle]);
}

// Copies the file names while the call's registers still point at them, since guest memory may
// hold something else by the time the call ends.
void dos_begin(Machine& m, ServiceCall& t) {
    const Registers& r = t.in;
    switch (r.ah()) {
    case 0x3C:
    case 0x3D:
    case 0x41:
    case 0x4B:
    case 0x56:
        put(t.path, guest_string(m, r.ds, r.dx, 127).value_or("?"));
        if (r.ah() == 0x56) put(t.second_path, guest_string(m, r.es, r.di, 127).value_or("?"));
        // Said at the start as well as at the end, because the lines of the program that is run
        // come in between.
        if (r.ah() == 0x4B) line(m, "program runs " + std::string(view(t.path)) + " (INT 21h 4Bh)");
        break;
    default:
        break;
    }
}

// Describes a finished INT 21h call from its registers on entry, its registers on return and what
// dos_begin saved. Functions not listed leave no line.
void dos_end(Machine& m, const ServiceCall& call, const Registers& out) {
    const ServiceCall& t = call;
    const Registers& in = call.in;
    switch (in.ah()) {
    case 0x01:
    case 0x07:
    case 0x08:
        // If the machine halted during the wait, no key was delivered and AL means nothing.
        if (m.halt != Halt::none) break;
        // An extended key takes two calls. For F1 the first gives AL = 0 and only sets the flag;
        // the second gives scan code 0x3B, and that is when "key delivered: f1" is written.
        if (m.tracing.extended_key) {
            m.tracing.extended_key = false;
            line(m, "key delivered: " + key_name(0, out.al()));
        } else if (out.al() == 0) {
            m.tracing.extended_key = true;
        } else {
            line(m, "key delivered: " + key_name(out.al(), 0));
        }
        break;
    case 0x2A: {
        DosDate d{out.cx, out.dh(), out.dl()};
        // Checked before the read is grouped, so that the line about the change stands between the
        // reads of the old date and those of the new.
        check_dos_date(m, d);
        grouped(m, "DOS date read", date_text(d));
        break;
    }
    case 0x2C:
        grouped(m, "DOS time read", time_text(out.ch(), out.cl(), out.dh(), out.dl()));
        break;
    case 0x2B:
    case 0x2D: {
        bool date = in.ah() == 0x2B;
        std::string what = date ? "DOS set date " + date_text({in.cx, in.dh(), in.dl()})
                                : "DOS set time " + time_text(in.ch(), in.cl(), in.dh(), in.dl());
        // AL other than 0 means that DOS refused the value, so neither clock's remembered date is
        // touched.
        if (out.al() != 0) {
            line(m, what + ": refused");
            break;
        }
        // Both copies are run on to the present, so time that passed during the call shows in both
        // and the difference is what the call wrote.
        Rtc before = chip_now(m, call.chip_before);
        Rtc after = chip_now(m, m.rtc);
        std::string changes = m.rtc.kind == ChipKind::none ? "" : chip_changes(m, before, after);
        std::string unchanged = date && !m.bios.sets_2000 && in.cx >= 2000
                                    ? "the chip did not change: this BIOS refuses to write a date from 2000 on"
                                    : "the chip did not change: it held these values already";
        line(m, what + ": done; " +
                    (m.rtc.kind == ChipKind::none ? std::string("no clock chip to write")
                     : changes.empty()           ? unchanged
                                                 : "the BIOS wrote the chip: " + changes));
        chip_date_written(m);
        if (date) {
            // The program set this date itself, so the next read must not report it as having
            // moved on.
            m.tracing.dos_date = {in.cx, in.dh(), in.dl()};
            m.tracing.dos_date_known = true;
        }
        break;
    }
    case 0x3C:
    case 0x3D: {
        std::string what = std::string(in.ah() == 0x3C ? "create " : "open ") + std::string(view(t.path));
        if (in.ah() == 0x3D) what += in.al() == 0 ? " to read" : in.al() == 1 ? " to write" : " to read and write";
        // The line comes before the new name: it flushes any held I/O counts while the handle
        // still has its old name. The other way round, the old file's reads would be listed under
        // the new file.
        line(m, what + " -> " + (out.carry ? dos_result(out) : "handle " + std::to_string(out.ax)));
        name_handle(m, out, view(t.path));
        check_faults(m, call, out);
        break;
    }
    case 0x3E:
        // Handles 0 to 4 are DOS's standard devices, not files the program opened.
        if (in.bx < 5) break;
        line(m, "close handle " + std::to_string(in.bx) + " (" + std::string(handle_name(m, in.bx)) + ")" +
                    (out.carry ? " -> " + dos_result(out) : ""));
        check_faults(m, call, out);
        break;
    case 0x3F:
    case 0x40:
    case 0x42: {
        // Text for the screen is shown as text rather than counted as file I/O. It is read from
        // guest memory at DS:DX for the full length asked for in CX.
        if (in.ah() == 0x40 && (in.bx == 1 || in.bx == 2)) {
            std::string text(in.cx, '\0');
            guest_read(m, in.ds, in.dx, text.data(), text.size());
            output(m, static_cast<std::uint8_t>(in.bx), text);
            break;
        }
        if (in.bx < 5) break;
        // A failed call gets its own line and is left out of the counts, as AX holds an error code
        // and not a number of bytes.
        if (out.carry) {
            const char* op = in.ah() == 0x3F ? "read" : in.ah() == 0x40 ? "write" : "seek";
            line(m, std::string(op) + " handle " + std::to_string(in.bx) + " (" + std::string(handle_name(m, in.bx)) +
                        ") -> " + dos_result(out));
            check_faults(m, call, out);
            break;
        }
        // Null for a handle above the table: the call is then not counted, but its faults are
        // still checked.
        HandleIo* io = file_io(m, in.bx);
        if (io != nullptr) {
            if (in.ah() == 0x3F) {
                io->reads++;
                io->bytes_read += out.ax;
            } else if (in.ah() == 0x40) {
                io->writes++;
                io->bytes_written += out.ax;
            } else {
                io->seeks++;
            }
        }
        check_faults(m, call, out);
        break;
    }
    case 0x41:
        line(m, "remove " + std::string(view(t.path)) + (out.carry ? " -> " + dos_result(out) : " -> done"));
        check_faults(m, call, out);
        break;
    case 0x56:
        line(m, "rename " + std::string(view(t.path)) + " to " + std::string(view(t.second_path)) +
                    (out.carry ? " -> " + dos_result(out) : " -> done"));
        check_faults(m, call, out);
        break;
    case 0x4B:
        if (m.halt == Halt::none) line(m, "program ran " + std::string(view(t.path)) + (out.carry ? " -> " + dos_result(out) : ""));
        break;
    default:
        break;
    }
}

void bios_time_end(Machine& m, const ServiceCall& t, const Registers& out) {
    const Registers& in = t.in;
    switch (in.ah()) {
    case 0x02:
        // The BIOS returns BCD, so the hex digits are the time itself: CH hours, CL minutes, DH
        // seconds. The date below comes as CH century, CL year, DH month, DL day.
        grouped(m, "BIOS time read", out.carry ? "no clock" : hex2(out.ch()) + ":" + hex2(out.cl()) + ":" + hex2(out.dh()));
        break;
    case 0x04:
        grouped(m, "BIOS date read", out.carry ? "no clock" : hex2(out.ch()) + hex2(out.cl()) + "-" + hex2(out.dh()) + "-" + hex2(out.dl()));
        break;
    case 0x03:
    case 0x05: {
        // As with the DOS calls, both copies are brought to the same moment, which leaves only
        // what the BIOS wrote.
        std::string changes = chip_changes(m, chip_now(m, t.chip_before), chip_now(m, m.rtc));
        line(m, std::string(in.ah() == 0x03 ? "BIOS set chip time" : "BIOS set chip date") +
                    (out.carry ? ": refused" : changes.empty() ? ": nothing changed" : ": " + changes));
        chip_date_written(m);
        break;
    }
    default:
        break;
    }
}

void key_from_bios(Machine& m, const ServiceCall& call, const Registers& out) {
    const Registers& in = call.in;
    // Only the two functions that take a key out of the buffer count as a delivery. Nothing is
    // said when the wait ended in a halt.
    if ((in.ah() == 0x00 || in.ah() == 0x10) && m.halt == Halt::none)
        line(m, "key delivered: " + key_name(out.al(), out.ah()));
}

void port_in(Machine& m, int port, int value) {
    if (port == kCmosDataPort) {
        // Must come before the read is grouped, so that a change of date ends the run of reads
        // made before it. Each register has its own key, so only repeated reads of one register
        // share a line.
        check_chip_date(m);
        grouped(m, "chip read " + register_text(m, m.rtc.selected), "= " + hex2(static_cast<unsigned>(value)));
    } else if (port == kKeyboardControllerPort) {
        grouped(m, "keyboard controller status", "= " + hex2(static_cast<unsigned>(value)));
    } else {
        grouped(m, "port in " + hex2(static_cast<unsigned>(port)), "= " + hex2(static_cast<unsigned>(value)));
    }
}

void port_out(Machine& m, int port, int value) {
    if (port == kCmosIndexPort) return;  // the next read or write names the register
    if (port == kCmosDataPort) {
        line(m, "chip write " + register_text(m, m.rtc.selected) + " = " + hex2(static_cast<unsigned>(value)));
        // A program that writes the date registers directly must not see its own write reported as
        // the date moving on.
        chip_date_written(m);
    } else if (port == kKeyboardControllerPort && value == kPulseResetCommand) {
        line(m, std::string("keyboard controller command FEh: pulse the reset line") +
                    (m.halt == Halt::restart ? ": the PC restarts" : ": this controller ignores it"));
    } else {
        grouped(m, "port out " + hex2(static_cast<unsigned>(port)), "= " + hex2(static_cast<unsigned>(value)));
    }
}

// What POST did: the chip as POST found it, and what it wrote.
void post_end(Machine& m, const char* who) {
    if (m.rtc.kind == ChipKind::none) {
        line(m, std::string(who) + ": no clock chip answers");
        return;
    }
    // The chip saved earlier is run on to the present, so the date shown as found includes the
    // time that has passed since, and that time is not listed as a write.
    Rtc found = chip_now(m, m.tracing.post_chip);
    Rtc left = chip_now(m, m.rtc);
    std::string changes = chip_changes(m, found, left);
    std::string text = std::string(who) + " found the chip at " + chip_date_text(found, m.bios.century_register) +
                       " (its century in " + hex2(m.bios.century_register) + ")";
    if (!changes.empty()) {
        text += "; wrote " + changes;
    } else {
        text += "; left it as it was";
        const auto& r = found.registers;
        // BCD values sort like the numbers they stand for, so these compare directly. A chip at
        // 0x19 and 0x00 reads as 1900, and the note explains why it was left that way.
        if (r[m.bios.century_register] == 0x19 && r[cmos::kYear] < 0x80 && !m.bios.post_repairs_century)
            text += " (this BIOS does not repair a century of 19 before a year below 80)";
    }
    line(m, text);
    chip_date_written(m);
}

void dos_clock_start(Machine& m) {
    MachineTime t = now(m.clock);
    DosDate d = dos_get_date(m.dos, t);
    DosTime tm = dos_get_time(m.dos, t);
    std::string text = "DOS takes its date and time from the chip: " + date_text(d) + " " +
                       time_text(tm.hour, tm.minute, tm.second, tm.hundredths);
    // The case without a chip comes first, because the chip's registers say nothing then.
    if (m.rtc.kind == ChipKind::none)
        text = "DOS starts its clock without a chip: " + date_text(d) + " " +
               time_text(tm.hour, tm.minute, tm.second, tm.hundredths);
    else if (d == DosDate{1980, 1, 4})
        text += " (the chip's " + chip_date_text(chip_now(m, m.rtc), m.bios.century_register) +
                " is no date DOS takes, so DOS starts at 1980-01-04)";
    line(m, text);
    // Gives check_dos_date its starting point, so even the program's first date read can show that
    // the date has moved since boot.
    m.tracing.dos_date = d;
    m.tracing.dos_date_known = true;
}

const char* end_text(int end) {
    switch (static_cast<RunEnd>(end)) {
    case RunEnd::exited: return "exits";
    case RunEnd::restart: return "is ended by the restart";
    case RunEnd::keys_exhausted: return "is stopped: the key script ran out while it waited for a key";
    case RunEnd::crashed: return "crashed";
    default: return "is stopped: the power went";
    }
}

}  // namespace

// The named codes are tested before the printable range, so enter, tab and space never appear as
// bare characters. A scan code matters only when the code is 0; both being 0 means ctrl-break.
std::string key_name(std::uint8_t code, std::uint8_t scan) {
    if (code == 13) return "enter";
    if (code == 3) return "ctrl-c";
    if (code == 0 && scan == 0) return "ctrl-break";
    if (code == 27) return "esc";
    if (code == 32) return "space";
    if (code == 9) return "tab";
    if (code > 32 && code < 127) return std::string(1, static_cast<char>(code));
    if (code == 0) {
        // The scan codes of F1 to F10 run on without a gap: 0x3B gives 1 and 0x44 gives 10. F11
        // and F12 lie elsewhere and are listed below.
        if (scan >= 0x3B && scan <= 0x44) return "f" + std::to_string(scan - 0x3B + 1);
        switch (scan) {
        case 0x85: return "f11";
        case 0x86: return "f12";
        case 0x48: return "up";
        case 0x50: return "down";
        case 0x4B: return "left";
        case 0x4D: return "right";
        default: return "extended key, scan code " + hex2(scan);
        }
    }
    return "code " + hex2(code);
}

// Clears everything left from an earlier trace, so it has to come before any event that should be
// seen. The descriptor is set after the reset, which would put it back to -1.
void trace_start(Machine& m, int fd, std::string_view power_on_text) {
    m.tracing = TraceState{};
    m.tracing.fd = fd;
    m.on_trace = trace_hook;
    write_line(m.tracing, "# machine time  true date and time       event\n");
    emit_at(m, now(m.clock), "power on: " + std::string(power_on_text));
}

void trace_note(Machine& m, std::string_view text) {
    // A negative descriptor means the run is not traced, so the host may call this either way.
    if (m.tracing.fd < 0) return;
    line(m, text);
}

// Needed when a run ends: a held line is otherwise written only when a later event pushes it out.
void trace_flush(Machine& m) {
    if (m.tracing.fd >= 0) flush(m);
}

void trace_hook(Hardware& hw, const TraceEvent& e) {
    // The hook is only ever installed on a whole Machine.
    Machine& m = static_cast<Machine&>(hw);
    TraceState& t = m.tracing;
    if (t.fd < 0) return;
    switch (e.kind) {
    case TraceKind::port_in: port_in(m, e.a, e.b); break;
    case TraceKind::port_out: port_out(m, e.a, e.b); break;
    case TraceKind::service_begin: {
        if (t.depth == static_cast<int>(t.calls.size())) break;
        ServiceCall& call = t.calls[static_cast<std::size_t>(t.depth++)];
        // Slots are used again as calls come and go, so the paths of an earlier call must be
        // cleared first.
        call = ServiceCall{};
        call.vector = static_cast<std::uint8_t>(e.a);
        call.in = *e.registers;
        // The chip, the fault counts and the halt state are copied before the service runs; when
        // it ends they are what its effects are measured against.
        call.chip_before = m.rtc;
        call.faults_before = m.floppy.faults;
        call.halt_before = m.halt;
        if (e.a == 0x21) dos_begin(m, call);
        break;
    }
    case TraceKind::service_end: {
        if (t.depth == 0) break;
        const ServiceCall& call = t.calls[static_cast<std::size_t>(--t.depth)];
        if (call.vector == 0x21) dos_end(m, call, *e.registers);
        if (call.vector == 0x1A) bios_time_end(m, call, *e.registers);
        if (call.vector == 0x16) key_from_bios(m, call, *e.registers);
        if (m.halt == Halt::keys_exhausted && call.halt_before != Halt::keys_exhausted)
            line(m, "the key script has no key left while the program waits");
        break;
    }
    case TraceKind::boot: line(m, "boot " + std::to_string(e.a)); break;
    case TraceKind::post_begin:
        t.post_chip = m.rtc;
        break;
    case TraceKind::post_end:
        post_end(m, "POST");
        // What POST left becomes the starting point for the boot-time century fix, so that POST's
        // own writes are not listed a second time as the fix's.
        t.post_chip = m.rtc;
        break;
    case TraceKind::century_fix_end: post_end(m, "boot-time century fix"); break;
    case TraceKind::dos_clock_start: dos_clock_start(m); break;
    case TraceKind::batch_line: line(m, "AUTOEXEC.BAT: " + shown_text(e.text)); break;
    case TraceKind::program_start: line(m, "program starts: " + std::string(e.text)); break;
    case TraceKind::program_end:
        line(m, std::string("program ") + end_text(e.a) +
                    (static_cast<RunEnd>(e.a) == RunEnd::exited ? " with status " + std::to_string(e.b) : ""));
        break;
    // Stamped with the moment the power failed instead of the present time, hence emit_at, with
    // the flush done by hand.
    case TraceKind::power_cut: flush(m); emit_at(m, m.power.last_cut, "power cut"); break;
    case TraceKind::power_back: line(m, "power back on"); break;
    case TraceKind::key_wait: grouped(m, "the program waits for a key", ""); break;
    case TraceKind::snapshot: line(m, "snapshot " + std::to_string(e.a)); break;
    case TraceKind::dos_interruption: line(m, std::string(e.text)); break;
    }
}

}  // namespace machine
