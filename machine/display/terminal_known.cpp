// SPDX-License-Identifier: MIT
// Kept apart from the view: the terminal database's header defines macros
// (lines, columns, ...) that would clash with ordinary names there.
#include "display/terminal.h"

#include <curses.h>
#include <term.h>

namespace machine::display {

bool terminal_known(const char* term) {
    int error = 0;
    TERMINAL* before = cur_term;
    // Looks the type up only: the output descriptor is not written to.
    if (setupterm(term, -1, &error) != OK) {
        set_curterm(before);
        return false;
    }
    TERMINAL* loaded = set_curterm(before);
    del_curterm(loaded);
    return true;
}

}  // namespace machine::display
