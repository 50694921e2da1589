// SPDX-License-Identifier: MIT
#include "display/terminal.h"

#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/frame.h"
#include "display/keys.h"
#include "display/palette.h"

namespace machine::display {
namespace {

enum class Colours { none, eight, sixteen };

// Curses keeps one terminal per process; this is what we set up on it, kept
// where restore() can reach it from a signal handler.
struct Session {
    std::atomic<bool> open{false};
    std::atomic<bool> curses_active{false};
    SCREEN* screen = nullptr;
    Colours colours = Colours::none;
    bool unicode = false;  // the curses library and locale show UTF-8 glyphs
    char old_ctype[128] = {};
};

Session session;

// Curses numbers colours red = 1, blue = 4; the PC's text colours swap them.
short curses_colour(int pc) { return static_cast<short>((pc & 1) << 2 | (pc & 2) | (pc & 4) >> 2 | (pc & 8)); }

// Eight-colour terminals often offer only 64 pairs, pair 0 fixed to the
// terminal's defaults: give pair 0 to light grey on black, its usual default.
short pair_of(int fg, int bg) {
    if (session.colours == Colours::sixteen) return static_cast<short>(1 + bg * 16 + fg);
    const int index = bg * 8 + (fg & 7);
    return static_cast<short>(index == 7 ? 0 : index == 0 ? 7 : index);
}

void init_colours() {
    if (colour_refused() || !has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS > 8 * 16) {
        session.colours = Colours::sixteen;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg) init_pair(pair_of(fg, bg), curses_colour(fg), curses_colour(bg));
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        session.colours = Colours::eight;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg)
                if (pair_of(fg, bg) != 0) init_pair(pair_of(fg, bg), curses_colour(fg), curses_colour(bg));
    }
}

// A narrow curses library, or a locale that is not UTF-8, counts the bytes
// of a multi-byte glyph as columns of their own.
bool shows_unicode() {
    mvaddstr(0, 0, "\u2550");
    const bool one_column = getcurx(stdscr) == 1;
    erase();
    return one_column;
}

attr_t attributes_of(const TermCell& cell) {
    const attr_t underline = cell.underline ? A_UNDERLINE : A_NORMAL;
    switch (session.colours) {
    case Colours::sixteen:
        return static_cast<attr_t>(COLOR_PAIR(pair_of(cell.fg, cell.bg))) | underline;
    case Colours::eight:
        return static_cast<attr_t>(COLOR_PAIR(pair_of(cell.fg, cell.bg))) | (cell.fg >= 8 ? A_BOLD : A_NORMAL) |
               underline;
    case Colours::none:
        break;
    }
    // Without colours, marks keep apart what the colours did.
    const PlainMarks marks = plain_marks({cell.fg, cell.bg, cell.blink, cell.underline});
    return (marks.reverse ? A_REVERSE : A_NORMAL) | (marks.bold ? A_BOLD : A_NORMAL) | underline;
}

// Nothing of the PC's would be hidden on its last row: blanks only, and
// not the row a visible cursor stands on.
bool last_row_free(const TermFrame& frame) {
    if (frame.cursor != CursorShape::hidden && frame.cursor_y == kRows - 1) return false;
    for (int x = 0; x < kColumns; ++x)
        if (frame.at(x, kRows - 1).ascii != ' ') return false;
    return true;
}

}  // namespace

std::optional<TerminalView> TerminalView::open(std::string* error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *error = "standard input and output must be a terminal";
        return std::nullopt;
    }
    if (session.open.exchange(true)) {
        *error = "the terminal is already in use by another view";
        return std::nullopt;
    }
    // Only the character type: numbers elsewhere keep their C formatting.
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    std::snprintf(session.old_ctype, sizeof session.old_ctype, "%s", old != nullptr ? old : "C");
    std::setlocale(LC_CTYPE, "");

    // newterm, unlike initscr, reports a failure instead of exiting.
    session.screen = newterm(nullptr, stdout, stdin);
    if (session.screen == nullptr) {
        std::setlocale(LC_CTYPE, session.old_ctype);
        session.open = false;
        *error = "the terminal cannot be driven (is TERM set?)";
        return std::nullopt;
    }
    set_term(session.screen);
    session.curses_active = true;
    cbreak();  // Ctrl-C still interrupts
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);  // a lone Esc is a key, not the start of a sequence
    scrollok(stdscr, FALSE);
    init_colours();
    session.unicode = shows_unicode();
    return TerminalView(true);
}

TerminalView::TerminalView(TerminalView&& other) noexcept : owner_(other.owner_) { other.owner_ = false; }

TerminalView::~TerminalView() {
    if (!owner_) return;
    restore();
    delscreen(session.screen);
    session.screen = nullptr;
    std::setlocale(LC_CTYPE, session.old_ctype);
    session.open = false;
}

void TerminalView::restore() {
    if (!session.curses_active.exchange(false)) return;
    curs_set(1);
    endwin();
    std::fflush(stdout);
}

bool TerminalView::too_small() {
    int rows = 0, columns = 0;
    getmaxyx(stdscr, rows, columns);
    return rows < kRows || columns < kColumns;
}

void TerminalView::paint_too_small(int rows, int columns) {
    erase();
    attrset(A_NORMAL);
    char line[160];
    std::snprintf(line, sizeof line, "The PC screen needs 80x25; this terminal is %dx%d.", columns, rows);
    mvaddnstr(0, 0, line, columns);
    mvaddnstr(1, 0, "Make it larger to see the screen; Ctrl-C stops.", columns);
    curs_set(0);
    refresh();
}

void TerminalView::draw(const Video& video, bool blink_visible, std::span<const StatusField> fields,
                        std::string_view notice) {
    if (!owner_ || !session.curses_active) return;
    int rows = 0, columns = 0;
    getmaxyx(stdscr, rows, columns);
    if (too_small()) {
        paint_too_small(rows, columns);
        return;
    }
    const TermFrame frame = make_frame(video);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) {
            const TermCell& cell = frame.at(x, y);
            attrset(attributes_of(cell));
            const std::string_view glyph = visible_glyph(cell, blink_visible, !session.unicode);
            mvaddnstr(y, x, glyph.data(), static_cast<int>(glyph.size()));
        }
    attrset(A_NORMAL);
    const std::string status = fit_status(fields, columns);
    // The lines below the screen, each cleared to its end.
    int below = kRows;
    for (std::string_view text : {std::string_view(status), notice}) {
        if (text.empty() || below >= rows) continue;
        move(below, 0);
        clrtoeol();
        mvaddnstr(below++, 0, text.data(), std::min(static_cast<int>(text.size()), columns));
    }
    const int last = rows - 1;
    // At exactly 25 rows the status line has no row of its own: it borrows
    // the PC's last row while the PC shows nothing there.
    if (!status.empty() && rows == kRows && notice.empty() && last_row_free(frame)) {
        move(last, 0);
        clrtoeol();
        mvaddnstr(last, 0, status.data(), static_cast<int>(status.size()));
    }
    // A notice that has no row of its own takes the last row there is, in
    // reverse, over the status line or the PC's own bottom row: a view
    // waiting for a key must say so at any size.
    if (!notice.empty() && rows - kRows < (status.empty() ? 1 : 2)) {
        move(last, 0);
        attrset(A_REVERSE);
        clrtoeol();
        mvaddnstr(last, 0, notice.data(), std::min(static_cast<int>(notice.size()), columns));
        if (static_cast<int>(notice.size()) < columns)
            mvhline(last, static_cast<int>(notice.size()), ' ', columns - static_cast<int>(notice.size()));
        attrset(A_NORMAL);
    }
    move(frame.cursor_y, frame.cursor_x);
    curs_set(frame.cursor == CursorShape::hidden ? 0 : frame.cursor == CursorShape::solid ? 2 : 1);
    refresh();
}

std::optional<Key> TerminalView::poll_key(std::chrono::milliseconds wait) {
    if (!owner_ || !session.curses_active) return std::nullopt;
    wtimeout(stdscr, static_cast<int>(wait.count()));
    const int ch = wgetch(stdscr);
    if (ch == ERR || ch == KEY_RESIZE) return std::nullopt;
    // While the size notice hides the PC's screen, a key would act on a
    // screen the person cannot see: it is dropped.
    if (too_small()) return std::nullopt;
    return pc_key_from_curses(ch);
}

}  // namespace machine::display
