// SPDX-License-Identifier: MIT
#include "pc/machine.h"

#include <atomic>
#include <thread>

#include "display/snapshot.h"

namespace machine {
namespace {
Machine* attached = nullptr;
}

Machine& current() { return *attached; }

namespace {

void read_screen(Machine& m) { observe_screen(m.screens_seen, m.video, now(m.clock), m.floppy.faults.fired); }

// The hooks are only ever installed on a whole Machine.
void read_screen_at_key(Hardware& hw) { read_screen(static_cast<Machine&>(hw)); }

void trace_machine(Hardware& hw, const TraceEvent& event) {
    Machine& m = static_cast<Machine&>(hw);
    trace_event(m.tracing, m, event);
}

// Each run is judged by its own screens; the key waits and the moment the
// results were first shown are kept over all.
void forget_screens(DosMachine& dos) {
    Machine& m = static_cast<Machine&>(dos);
    const SeenScreens before = m.screens_seen;
    m.screens_seen = SeenScreens{};
    m.screens_seen.key_waits = before.key_waits;
    m.screens_seen.results_seen = before.results_seen;
    m.screens_seen.results_at = before.results_at;
    m.screens_seen.fired_at_results = before.fired_at_results;
}

}  // namespace

void attach(Machine* m) {
    attached = m;
    if (m == nullptr) return;
    m->on_key_wait = take_snapshot_on_key_wait;
    m->on_key_read = read_screen_at_key;
    m->on_program_start = forget_screens;
}

void take_snapshot(Machine& m, const ScreenView& screen, MachineTime at, const char* why) {
    if (m.snapshots.directory.empty() || !m.snapshots.error.empty()) return;
    std::string error;
    const int number = ++m.snapshots.taken;
    const char* dir = m.snapshots.directory.c_str();
    if (!write_snapshot(screen, dir, number, &error) || !note_snapshot_time(dir, number, at, why, &error))
        m.snapshots.error = "snapshot " + std::to_string(number) + ": " + error;
    trace(m, {TraceKind::snapshot, number});
}

void note_snapshot_again(Machine& m, MachineTime at, const char* why) {
    if (m.snapshots.directory.empty() || !m.snapshots.error.empty() || m.snapshots.taken == 0) return;
    std::string error;
    if (!note_snapshot_time(m.snapshots.directory.c_str(), m.snapshots.taken, at, why, &error))
        m.snapshots.error = "snapshot " + std::to_string(m.snapshots.taken) + ": " + error;
}

void on_key_wait(Machine& m) {
    m.screens_seen.key_waits++;
    // Shown is when the program starts to wait on it, not when the key comes.
    read_screen(m);
    trace(m, {TraceKind::key_wait});
    film_keep_now(m, "key wait", true);
    // Filmed at every change, a screen waited on is no new snapshot.
    if (!m.film.snapshots) take_snapshot(m, ScreenView(m.video), now(m.clock), "key wait");
}

void on_run_end(Machine& m) {
    film_keep_now(m, "end", false);
    // Filmed at every change, a run whose screen never changed still has the one it ended on.
    if (!m.film.snapshots || m.snapshots.taken == 0) take_snapshot(m, ScreenView(m.video), now(m.clock), "end");
}

void wait_watched_on_host(Hardware& hw, MachineTime until) {
    Machine& m = static_cast<Machine&>(hw);
    while (now(m.clock) < until && std::atomic_ref<Halt>(m.halt).load() == Halt::none) {
        if (m.watch_tick)
            m.watch_tick();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void take_snapshot_on_key_wait(Hardware& hw) { on_key_wait(static_cast<Machine&>(hw)); }

void trace_start(Machine& m, int fd, std::string_view power_on_text) {
    trace_begin(m.tracing, m, fd, power_on_text);
    m.on_trace = trace_machine;
}

void trace_note(Machine& m, std::string_view text) { trace_line(m.tracing, m, text); }

void trace_flush(Machine& m) { trace_release(m.tracing, m); }

}  // namespace machine
