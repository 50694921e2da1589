// Snapshots of the screen: NNN.txt (25 lines of 80 characters, CP437 as
// UTF-8; 40 in a 40-column mode), NNN.attr (25 lines of the attributes as two
// upper-case hex digits) and NNN.png (as the display shows it), numbered
// from 001. A graphics mode has no text: blanks and attribute 00.
#pragma once

#include <string>

#include "hw/video.h"

namespace machine {

namespace display {
struct Font;
}

// With the console font of the host; when that font cannot be read the PNG
// is left out and that is said once on stderr. False when a file could not
// be written (also said on stderr).
bool write_snapshot(const ScreenView& screen, const char* directory, int number);
// With a given font, or none for no PNG; `error` names what failed.
bool write_snapshot(const ScreenView& screen, const char* directory, int number, const display::Font* font,
                    std::string* error);

std::string snapshot_text(const ScreenView& screen);
std::string snapshot_attributes(const ScreenView& screen);

}  // namespace machine
