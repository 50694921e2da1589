// SPDX-License-Identifier: MIT
// The simulated PC's screen in a terminal, and its keyboard from the
// terminal's keys. One view at a time: curses drives the whole terminal.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "display/status_fit.h"
#include "hw/keyboard.h"
#include "hw/video.h"

namespace machine::display {

class TerminalView {
public:
    // Takes over the terminal; nullopt with `error` set when stdin or stdout
    // is not a terminal, a view is already open, or curses cannot start.
    static std::optional<TerminalView> open(std::string* error);

    TerminalView(TerminalView&& other) noexcept;
    TerminalView& operator=(TerminalView&&) = delete;
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;
    ~TerminalView();

    // Paints the 80x25 cells and the cursor. Blinking cells show their
    // characters only while `blink_visible`; the caller toggles it on a
    // steady clock. Cheap when little changed, so calling it on every tick
    // also repaints after the terminal was resized. A terminal smaller than
    // 80x25 gets a message instead.
    // Below the screen, when the terminal has the rows: a status line, and a
    // notice under it. The status line takes as many of its fields as fit the
    // width; on a terminal of exactly 25 rows it takes the place of the PC's
    // last row while that row holds only blanks and not the cursor (the test's
    // own screens leave it so). A notice with no row of its own takes the last.
    void draw(const Video& video, bool blink_visible, std::span<const StatusField> status = {},
              std::string_view notice = {});

    // The next key within `wait`, as the PC keyboard gives it; none while
    // the terminal is too small to show the PC's screen.
    std::optional<Key> poll_key(std::chrono::milliseconds wait);

    // Puts the terminal back as it was found. Safe to call more than once and
    // from atexit; from a SIGINT/SIGTERM handler, call it and then _exit.
    static void restore();

private:
    explicit TerminalView(bool owner) : owner_(owner) {}
    static bool too_small();
    void paint_too_small(int rows, int columns);

    bool owner_ = false;
};

// Whether the terminal database describes this terminal type.
bool terminal_known(const char* term);

}  // namespace machine::display
