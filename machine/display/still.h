// SPDX-License-Identifier: MIT
// One picture of a filmed run: the PC's screen as it stood from a moment of
// machine time on, and the status line under it then.
#pragma once

#include <chrono>

#include "display/status_fit.h"
#include "hw/clock.h"
#include "hw/video.h"

namespace machine::display {

struct Still {
    MachineTime at{0};
    Screen cells{};
    int columns = kColumns;
    Adapter adapter = Adapter::colour;
    bool graphics = false;
    StatusFields status;
    bool waited = false;       // the program waited for a key on this screen
    bool status_only = false;  // the screen of the still before; only the status line moved on

    ScreenView view() const {
        ScreenView v(cells);
        v.columns = columns;
        v.adapter = adapter;
        v.graphics = graphics;
        return v;
    }
    bool same_screen(const Video& video) const {
        return columns == video.columns && adapter == adapter_of(video) && graphics == video.graphics &&
               cells == video.cells;
    }
};

}  // namespace machine::display
