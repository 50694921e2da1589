// SPDX-License-Identifier: MIT
#include "pc/screen_film.h"

#include "pc/machine.h"

namespace machine {
namespace {

void take(ScreenFilm& f, const Machine& m, MachineTime at) {
    f.seen.at = at;
    f.seen.cells = m.video.cells;
    f.seen.columns = m.video.columns;
    f.seen.adapter = adapter_of(m.video);
    f.seen.graphics = m.video.graphics;
    f.seen.waited = false;
    f.seen.status_only = false;
    // The status line of the moment the screen changed, not of when it is
    // found to stand: the clock may jump in between (a boot's self test).
    if (f.stills && f.status) f.seen.status = f.status();
    f.seen_kept = false;
}

void keep_still(ScreenFilm& f, const display::Still& still) {
    if (f.kept.size() >= kMostStills) {
        f.full = true;
        return;
    }
    f.kept.push_back(still);
}

void keep(Machine& m, const char* why) {
    ScreenFilm& f = m.film;
    f.seen_kept = true;
    if (f.snapshots) take_snapshot(m, f.seen.view(), f.seen.at, why);
    if (f.stills) keep_still(f, f.seen);
}

// Whether the screen differs from the one last looked at; cheap while
// nothing drew.
void look_at_screen(Machine& m, MachineTime t) {
    ScreenFilm& f = m.film;
    const std::uint32_t generation = m.video.generation.load(std::memory_order_relaxed);
    if (generation == f.generation) return;
    f.generation = generation;
    if (!f.seen.same_screen(m.video)) take(f, m, t);
}

// The status line moves on under a screen that stands (the clocks tick);
// filmed in its own steps for a while after the screen changed.
void film_status(ScreenFilm& f, MachineTime t) {
    if (!f.stills || !f.status || !f.seen_kept || f.kept.empty() || t < f.next_status) return;
    f.next_status = t - t % kStatusStep + kStatusStep;
    const display::Still& last = f.kept.back();
    if (t - f.seen.at >= kStatusFilmed) return;
    display::StatusFields status = f.status();
    if (status == last.status) return;
    display::Still moved = last;
    moved.at = t;
    moved.status = std::move(status);
    moved.status_only = true;
    moved.waited = false;
    keep_still(f, moved);
}

void before_clock_moves(void* context, MachineTime by) {
    Machine& m = *static_cast<Machine*>(context);
    const MachineTime t = now(m.clock);
    look_at_screen(m, t);
    ScreenFilm& f = m.film;
    if (!f.seen_kept && t + by - f.seen.at >= kSettle) keep(m, "change");
    film_status(f, t);
}

}  // namespace

void film_start(Machine& m) {
    ScreenFilm& f = m.film;
    take(f, m, now(m.clock));
    f.seen_kept = true;
    f.generation = m.video.generation.load(std::memory_order_relaxed);
    m.clock.watch = {before_clock_moves, &m};
}

void film_stop(Machine& m) { m.clock.watch = {}; }

void film_keep_now(Machine& m, const char* why, bool waited) {
    ScreenFilm& f = m.film;
    if (!f.on()) return;
    look_at_screen(m, now(m.clock));
    if (!f.seen_kept) {
        keep(m, why);
    } else {
        // A run that drew nothing still has its movie: the screen as it stood.
        if (f.stills && f.kept.empty()) keep_still(f, f.seen);
        // The snapshot kept at its change is the screen waited on: listed again at this time.
        if (waited && f.snapshots) note_snapshot_again(m, now(m.clock), why);
    }
    if (!waited || !f.stills) return;
    // The screen's own still, before any of its status line moving on.
    for (auto still = f.kept.rbegin(); still != f.kept.rend(); ++still)
        if (!still->status_only) {
            still->waited = true;
            return;
        }
}

}  // namespace machine
