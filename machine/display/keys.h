// SPDX-License-Identifier: MIT
// Keys read from a curses terminal, as a PC keyboard would deliver them.
#pragma once

#include <optional>

#include "hw/keyboard.h"

namespace machine::display {

// A curses key code (a byte or KEY_*) as the PC key: Enter 13, Esc 27,
// function, cursor and editing keys as 0 plus their scan code. nullopt for
// what a PC keyboard has no key for.
std::optional<Key> pc_key_from_curses(int ch);

}  // namespace machine::display
