// The interactive front of centurio-pc: the terminal that shows the PC's
// screen and turns the person's keys into PC key codes while the program runs.
#pragma once

#include <memory>
#include <string>

#include "host/machine.h"

namespace machine::cli {

// Thrown out of the run when the person stops it (Ctrl-C, or the terminal
// going away), so that everything is put back on the way out.
struct Interrupted {};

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

std::unique_ptr<Front> open_front(Machine& m, std::string* error);

}  // namespace machine::cli
