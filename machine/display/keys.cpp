// SPDX-License-Identifier: MIT
#include "display/keys.h"

#include <curses.h>

namespace machine::display {

// Translates a curses code by table first, then by rule for F1 to F10 and plain ASCII. The table
// must come first: a newline would otherwise pass as code 10, not as Enter's 13. F3 gives scan
// code 0x3B + 2 = 0x3D. Zero, curses' ERR (-1) and unlisted codes give nullopt.
std::optional<Key> pc_key_from_curses(int ch) {
    struct Named {
        int curses;
        Key key;
    };
    static constexpr Named named[] = {
        {KEY_ENTER, {13, 0}},   {'\n', {13, 0}},       {'\r', {13, 0}},       {KEY_BACKSPACE, {8, 0}},
        {127, {8, 0}},          {KEY_UP, {0, 0x48}},   {KEY_DOWN, {0, 0x50}}, {KEY_LEFT, {0, 0x4B}},
        {KEY_RIGHT, {0, 0x4D}}, {KEY_HOME, {0, 0x47}}, {KEY_END, {0, 0x4F}},  {KEY_PPAGE, {0, 0x49}},
        {KEY_NPAGE, {0, 0x51}}, {KEY_IC, {0, 0x52}},   {KEY_DC, {0, 0x53}},   {KEY_F(11), {0, 0x85}},
        {KEY_F(12), {0, 0x86}},
    };
    for (const Named& n : named)
        if (n.curses == ch) return n.key;
    if (ch >= KEY_F(1) && ch <= KEY_F(10)) return Key{0, static_cast<std::uint8_t>(0x3B + (ch - KEY_F(1)))};
    // Control codes, Esc and printable ASCII are their own codes.
    if (ch > 0 && ch < 0x7F) return Key{static_cast<std::uint8_t>(ch), 0};
    return std::nullopt;
}

}  // namespace machine::display
