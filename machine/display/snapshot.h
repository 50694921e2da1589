// SPDX-License-Identifier: MIT
// Snapshots of the screen: NNN.txt (25 lines of 80 characters, CP437 as
// UTF-8; 40 in a 40-column mode), NNN.attr (25 lines of the attributes as two
// upper-case hex digits) and NNN.png (as the display shows it), numbered
// from 001. A graphics mode has no text: blanks and attribute 00.
//
// The directory also gets a manifest naming every file written into it, so
// that the next run there removes those and nothing of anyone else's.
#pragma once

#include <optional>
#include <string>

#include "hw/clock.h"
#include "hw/video.h"

namespace machine {

namespace display {
struct Font;
}

// With the console font of the host; when that font cannot be read the PNG
// is left out and that is said once on stderr. False when a file could not
// be written (also said on stderr).
bool write_snapshot(const ScreenView& screen, const char* directory, int number);
// With the host's font; `error` says what failed, nothing is printed.
bool write_snapshot(const ScreenView& screen, const char* directory, int number, std::string* error);
// With a given font, or none for no PNG; `error` names what failed.
bool write_snapshot(const ScreenView& screen, const char* directory, int number, const display::Font* font,
                    std::string* error);

inline constexpr const char* kSnapshotManifest = "centurio-snapshots.lst";

// Lists when snapshot `number` shows the screen and why it was taken, a line
// of its own after its files' names: "001 at 6.941939 s: key wait" (the
// machine time in seconds).
bool note_snapshot_time(const char* directory, int number, MachineTime at, const char* why, std::string* error);

// Makes the directory ready for a run's snapshots, before the machine starts:
// made when missing, the files an earlier run listed in its manifest removed,
// a fresh manifest begun. Refused (with why) when it cannot be written or
// holds a file named as a snapshot that no manifest listed: ours would
// overwrite it.
std::optional<std::string> prepare_snapshot_directory(const std::string& dir);

std::string snapshot_text(const ScreenView& screen);
std::string snapshot_attributes(const ScreenView& screen);

}  // namespace machine
