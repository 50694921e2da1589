// Snapshots of the screen: NNN.txt (25 lines of 80 characters, CP437 as
// UTF-8), NNN.attr (25 lines of 80 attributes as two upper-case hex digits)
// and NNN.png (as a VGA text display shows it), numbered from 001.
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
bool write_snapshot(const Screen& screen, const char* directory, int number);
// With a given font, or none for no PNG; `error` names what failed.
bool write_snapshot(const Screen& screen, const char* directory, int number, const display::Font* font,
                    std::string* error);

std::string snapshot_text(const Screen& screen);
std::string snapshot_attributes(const Screen& screen);

}  // namespace machine
