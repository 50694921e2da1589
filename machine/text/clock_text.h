// SPDX-License-Identifier: MIT
// How far a clock is from the true time, as a person reads it.
#pragma once

#include <string>

namespace machine {

// "2 d 3 h 4 min 5.06 s behind", "0.40 s ahead", or "on time" when it is
// nearer than a hundredth. Leading units that are zero are left out; `error`
// is the clock minus the true time, in seconds.
std::string clock_error_text(double error);

// The same as a phrase about the true time: "... behind the true time",
// "... ahead of the true time", "on the true time".
std::string clock_error_phrase(double error);

}  // namespace machine
