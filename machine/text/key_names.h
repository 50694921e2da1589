// SPDX-License-Identifier: MIT
// Keys by the names --keys spells them, one table read both ways: to load a
// key script and to name a key the program was given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hw/keyboard.h"

namespace machine {

// enter, esc, space, tab, a single character, f1..f12, up, down, left,
// right, ctrl-c, ctrl-break.
std::optional<Key> key_from_name(std::string_view name);
// Every name --keys takes, as a usage error lists them.
std::string key_names_text();
// The name of a key as the program reads it: a code, or 0 and a scan code.
std::string key_name(std::uint8_t code, std::uint8_t scan);
// The name --keys gives the key: raw=CCSS (code, scan code) where it has no other.
std::string key_script_name(Key key);

// The longest pause of the typist, in seconds: a day.
inline constexpr int kLongestPause = 86400;
// The latest machine time a key can be timed for, in seconds: a year.
inline constexpr int kLongestTimedKey = 366 * 86400;
// The comma-separated script, with wait=SECONDS for a pause and KEY@SECONDS
// for a key not typed before that machine time; false when an entry is bad,
// with `bad` saying which and why.
bool typist_load(Typist& t, std::string_view script, std::string* bad);

}  // namespace machine
