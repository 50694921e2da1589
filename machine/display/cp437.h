// SPDX-License-Identifier: MIT
// The PC character set as Unicode, for showing video memory on a host.
#pragma once

#include <cstdint>
#include <string_view>

namespace machine::display {

// The glyph a VGA text screen shows for a code (0x00 shows as a blank).
char32_t cp437_to_unicode(std::uint8_t code);
// The same glyph as UTF-8 (one to three bytes; static storage).
std::string_view cp437_to_utf8(std::uint8_t code);

}  // namespace machine::display
