// SPDX-License-Identifier: MIT
// A filmed run as one animated GIF: each still at its machine time, the
// status line under the PC's screen, in the 16 text colours; each frame only
// the part that changed from the one before, so a whole test stays small.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/font.h"
#include "display/still.h"

namespace machine::display {

// Machine time shortened for watching: a screen that stands longer than
// kMovieCap is shown for kMovieCap (its status line moving on meanwhile),
// and one the program waited on for a key, and the last, for at least
// kMovieHold, time to read it however fast a script typed.
inline constexpr MachineTime kMovieCap = std::chrono::seconds(3);
inline constexpr MachineTime kMovieHold = std::chrono::seconds(2);

// The font the snapshots' pictures are drawn with (the host's console
// font), read once; nullptr when it cannot be read, with why.
const Font* movie_font(std::string* why = nullptr);

// Each still's time in the movie in hundredths of a second, GIF's unit
// (0: left out); the last stands until `end`.
std::vector<int> movie_delays(std::span<const Still> stills, MachineTime end);

// The GIF's bytes, looping: the screen drawn as the snapshots' pictures are,
// with one row of the font's cells under it for the status line. nullopt
// with `error` set when giflib fails, or when there is nothing to show.
std::optional<std::string> gif_movie(std::span<const Still> stills, MachineTime end, const Font& font,
                                     std::string* error);

}  // namespace machine::display
