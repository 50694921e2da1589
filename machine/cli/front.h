// SPDX-License-Identifier: MIT
// The interactive front of centurio-pc: the terminal that shows the PC's
// screen and turns the person's keys into PC key codes while the program runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "display/status_fit.h"
#include "pc/machine.h"
#include "run/run.h"

namespace machine::cli {

// Thrown out of the run when the person stops it (Ctrl-C, or the terminal
// going away), so that everything is put back on the way out.
using Interrupted = RunInterrupted;

// Whether a stop was asked for by a signal since the front opened.
bool interrupted();

class Front {
public:
    virtual ~Front() = default;
    // Redraws when the screen changed or a blink phase turned; passes keys on.
    virtual void tick() = 0;
    // The run is over: show the last screen until a key is pressed.
    virtual void finish() = 0;
};

// The line below the PC's screen, as fields the view fits to the
// terminal's width; called on every redraw.
using StatusLine = std::function<display::StatusFields()>;

// Called with each key the person typed that went to the PC.
using KeyTyped = std::function<void(Key)>;

// With `keys_to_pc` false the terminal only shows the PC (a script types its
// keys); Ctrl-C still stops the run.
std::unique_ptr<Front> open_front(Machine& m, std::string* error, StatusLine status = {}, KeyTyped typed = {},
                                  bool keys_to_pc = true);

// "true 1999-12-31 23:59:59", "DOS 1999-12-31 23:59:58", the chip's
// "RTC ..." when it differs from DOS, "at-no-fix", "boot 2" and "machine time
// 12.3 s", ranked in that order: the clocks first, so a narrow terminal still
// shows the rollovers.
display::StatusFields status_line(const Machine& m, const std::string& profile, int boots);

// Why this terminal cannot show the PC (TERM unset, dumb or unknown), if so.
std::optional<std::string> unusable_terminal();

}  // namespace machine::cli
