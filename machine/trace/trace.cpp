// SPDX-License-Identifier: MIT
#include "trace/trace.h"

#include "dos/program.h"
#include "trace/trace_describers.h"

namespace machine {
namespace {

// Machine events become trace lines here: a switch on the kind of event writes the line itself or
// hands it to a describer. A service call spans two events, so its start pushes a record of the
// machine onto a small stack and its end pops that record to compare. State lives in the caller's
// TraceState, and a TraceWriter is built over it for each call. Tracing has to be started first,
// and a negative descriptor turns the other entry points into no-ops.
const char* end_text(int end) {
    switch (static_cast<RunEnd>(end)) {
    case RunEnd::exited:
        return "exits";
    case RunEnd::restart:
        return "is ended by the restart";
    case RunEnd::keys_exhausted:
        return "is stopped: the key script ran out while it waited for a key";
    case RunEnd::crashed:
        return "crashed";
    default:
        // Every end not named above reads as a loss of power.
        return "is stopped: the power went";
    }
}

// Whether the call may write the chip, so that the chip is kept to compare.
bool writes_chip(std::uint8_t vector, const Registers& in) {
    // DOS calls are judged from their registers, BIOS calls from the function table. A function
    // the table lacks counts as one that does not write.
    if (vector == 0x21) return dos_call_writes_chip(in);
    const BiosFunction* f = bios_function(vector, in.ah());
    return f != nullptr && f->writes_chip;
}

void service_begin(TraceWriter& w, const TraceEvent& e) {
    TraceState& t = w.state();
    DosMachine& m = w.machine();
    if (t.depth == static_cast<int>(t.calls.size())) return;
    ServiceCall& call = t.calls[static_cast<std::size_t>(t.depth++)];
    // Slots are used again, so the old record is wiped before the new one is filled in.
    call = ServiceCall{};
    call.vector = static_cast<std::uint8_t>(e.a);
    call.in = *e.registers;
    // The copy is taken before the service runs; without it the end could not tell which registers
    // the call changed.
    if (writes_chip(call.vector, call.in)) call.chip_before = m.rtc;
    call.faults_before = m.floppy.faults;
    call.halt_before = m.halt;
    if (e.a == 0x21) describe_dos_begin(w, call);
}

void service_end(TraceWriter& w, const TraceEvent& e) {
    TraceState& t = w.state();
    if (t.depth == 0) return;
    // The slot keeps its contents after the pop, until another call begins, so the reference can
    // be used for the rest of this function.
    const ServiceCall& call = t.calls[static_cast<std::size_t>(--t.depth)];
    if (call.vector == 0x21) {
        describe_dos_end(w, call, *e.registers);
    } else if (const BiosFunction* f = bios_function(call.vector, call.in.ah())) {
        // The function is looked up by the AH saved on entry, since the service may have put a
        // result there.
        if (call.vector == 0x1A) describe_bios_time(w, call, *f, *e.registers);
        if (call.vector == 0x16) describe_bios_key(w, *f, *e.registers);
    }
    // Only a call during which the keys ran out says so; one that began after that stays quiet.
    if (w.machine().halt == Halt::keys_exhausted && call.halt_before != Halt::keys_exhausted)
        w.line("the key script has no key left while the program waits");
}

}  // namespace

void trace_begin(TraceState& t, DosMachine& m, int fd, std::string_view power_on_text) {
    // The reset comes before the descriptor is stored, or it would wipe it.
    t = TraceState{};
    t.fd = fd;
    TraceWriter w(t, m);
    w.header();
    w.line_at(now(m.clock), "power on: " + std::string(power_on_text));
}

void trace_line(TraceState& t, DosMachine& m, std::string_view text) {
    if (t.fd < 0) return;
    TraceWriter(t, m).line(text);
}

void trace_release(TraceState& t, DosMachine& m) {
    // Only held-back lines are written; the state and the descriptor stay as they are.
    if (t.fd >= 0) TraceWriter(t, m).flush();
}

void trace_event(TraceState& t, DosMachine& m, const TraceEvent& e) {
    if (t.fd < 0) return;
    TraceWriter w(t, m);
    switch (e.kind) {
    case TraceKind::port_in:
        describe_port_in(w, e.a, e.b);
        break;
    case TraceKind::port_out:
        describe_port_out(w, e.a, e.b);
        break;
    case TraceKind::service_begin:
        service_begin(w, e);
        break;
    case TraceKind::service_end:
        service_end(w, e);
        break;
    case TraceKind::boot:
        w.line("boot " + std::to_string(e.a));
        break;
    case TraceKind::post_begin:
        // Keeps the chip as it is before POST, for describe_post to compare with.
        t.post_chip = m.rtc;
        break;
    case TraceKind::post_end:
        // The last POST screen goes on one line, its rows joined by " | ".
        if (!m.bios.post_screens.empty()) {
            std::string shown;
            for (const std::string& line : m.bios.post_screens.back())
                shown.append(shown.empty() ? "" : " | ").append(line);
            w.line(std::string("POST screen: ").append(shown));
        }
        describe_post(w, "POST");
        // The baseline moves on to the chip as POST left it, so the century fix line shows only
        // what the fix itself changed.
        t.post_chip = m.rtc;
        break;
    case TraceKind::century_fix_end:
        describe_post(w, "boot-time century fix");
        break;
    case TraceKind::dos_clock_start:
        describe_dos_clock_start(w);
        break;
    case TraceKind::batch_line:
        w.line("AUTOEXEC.BAT: " + shown_text(e.text));
        break;
    case TraceKind::program_start:
        w.line("program starts: " + std::string(e.text));
        break;
    case TraceKind::program_end:
        // An exit status is added only for a program that exited.
        w.line(std::string("program ") + end_text(e.a) +
               (static_cast<RunEnd>(e.a) == RunEnd::exited ? " with status " + std::to_string(e.b) : ""));
        break;
    case TraceKind::power_cut:
        // Held-back events go out first so that they stand before the cut, which is stamped with
        // its own time and not with the present one.
        w.flush();
        w.line_at(m.power.last_cut, "power cut");
        break;
    case TraceKind::power_back:
        w.line(m.power.back_at_true_time ? "power back on, the clock chip on the true time" : "power back on");
        break;
    case TraceKind::key_wait:
        // Waits in a row are grouped into one line with a count.
        w.grouped("the program waits for a key", "");
        break;
    case TraceKind::snapshot:
        w.line("snapshot " + std::to_string(e.a));
        break;
    case TraceKind::dos_interruption:
        w.line(std::string(e.text));
        break;
    case TraceKind::program_refused:
        w.line("DOS refuses to load " + std::string(e.text));
        break;
    }
}

}  // namespace machine
