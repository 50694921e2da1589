// SPDX-License-Identifier: MIT
// The screen filmed as a person watching the PC sees it: each change that
// stands (for kSettle of machine time, or is waited on for a key, or is on
// the screen when the run ends) kept with its machine time, as a snapshot
// and as a still of the run's movie with the status line of that moment.
// A screen drawn and gone again within kSettle is a flicker, not kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "display/still.h"

namespace machine {

struct Machine;

inline constexpr MachineTime kSettle = std::chrono::milliseconds(20);
// The status line's own step (it shows the machine time to a tenth).
inline constexpr MachineTime kStatusStep = std::chrono::milliseconds(100);
// How long after a change of the screen the status line is still filmed
// moving: a movie shows no more of a screen that stands (gif_movie.h).
inline constexpr MachineTime kStatusFilmed = std::chrono::seconds(3);
// A run's film holds at most this many stills (about 4 KiB each).
inline constexpr std::size_t kMostStills = 20000;

struct ScreenFilm {
    bool snapshots = false;  // each change kept as a snapshot (--every-change)
    bool stills = false;     // each change kept for the movie
    std::function<display::StatusFields()> status{};
    // The screen as last looked at: since when, its status line then, and
    // whether it is kept.
    display::Still seen{};
    bool seen_kept = true;
    std::uint32_t generation = 0;
    MachineTime next_status{0};
    std::vector<display::Still> kept;
    bool full = false;  // kMostStills reached: the movie ends there

    bool on() const { return snapshots || stills; }
};

// Films from now on: the screen as it stands is no change. Installs the
// clock's watch.
void film_start(Machine& m);
void film_stop(Machine& m);
// A key wait or the end of the run: a change not yet kept is kept now, and
// its still marked as waited on for a key when `waited`. `why` goes with the
// snapshot into the manifest.
void film_keep_now(Machine& m, const char* why, bool waited);

}  // namespace machine
