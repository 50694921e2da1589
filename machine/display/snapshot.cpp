// SPDX-License-Identifier: MIT
#include "display/snapshot.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

#include "display/cp437.h"
#include "display/font.h"
#include "display/pixels.h"
#include "display/png_file.h"
#include "text/output_path.h"

namespace machine {
namespace {

namespace fs = std::filesystem;

// Prepares a directory for numbered snapshots and writes each screen as text, attributes and, with
// a font, a picture. A manifest in the directory links one run to the next:
// prepare_snapshot_directory removes the files it lists, refuses if other files with snapshot
// names remain, and starts it afresh; write_snapshot then adds each name to it. Preparation
// therefore has to come before a run's first snapshot.
constexpr const char* kManifestHead =
    "# Snapshots centurio-pc wrote here; its next run here with --screens removes them.\n";

// NNN.txt, NNN.attr or NNN.png, three digits or more: a plain name, so a
// manifest can never point outside its directory.
bool snapshot_name(const std::string& name) {
    // The first dot decides, so 001.txt passes while 12.txt has too few digits and 001.old.txt has
    // an unknown extension. A stem of digits alone leaves no room for a slash or a parent
    // directory.
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot < 3) return false;
    const std::string stem = name.substr(0, dot);
    const std::string ext = name.substr(dot);
    return stem.find_first_not_of("0123456789") == std::string::npos &&
           (ext == ".txt" || ext == ".attr" || ext == ".png");
}

// Opens, appends and closes for each line, so the entry has left the program's buffer before the
// caller creates the file.
bool list_in_manifest(const fs::path& directory, const std::string& name, std::string* error) {
    std::ofstream out(directory / kSnapshotManifest, std::ios::app);
    out << name << '\n';
    // Buffered output may fail only when it is flushed, so the stream is closed before it is
    // tested.
    out.close();
    if (!out) {
        *error = "cannot write " + (directory / name).string() + ": its list " + kSnapshotManifest +
                 " cannot be written: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Replaces a file of the same name. Binary mode keeps the bytes as they are given.
bool write_file(const std::filesystem::path& path, const std::string& bytes, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) {
        *error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Read once per process: every snapshot of a run draws with the same font.
const display::Font* host_font() {
    // A failed load is kept too, so the message appears once and not for each snapshot.
    static const std::optional<display::Font> font = [] {
        std::string error;
        std::optional<display::Font> f = display::load_psf(display::kDefaultFontPath, &error);
        if (!f) std::cerr << "centurio-pc: no PNG snapshots: " << error << "\n";
        return f;
    }();
    return font ? &*font : nullptr;
}

// In a graphics mode each cell reads as a space with attribute 0, so the text files keep their
// usual shape.
Cell text_cell(const ScreenView& screen, int x, int y) { return screen.graphics ? Cell{' ', 0} : screen.at(x, y); }

}  // namespace

// Returns the reason for a refusal, or nullopt when the directory is ready.
std::optional<std::string> prepare_snapshot_directory(const std::string& dir) {
    std::error_code ec;
    // Looks at the name itself without following a link, so a dangling link counts as existing and
    // is refused below as no directory.
    if (!fs::exists(fs::symlink_status(dir, ec))) {
        // Only the last folder is made: a mistyped path leaves no tree behind.
        if (auto why = missing_parent(dir)) return "cannot make the snapshot directory '" + dir + "': " + *why;
        fs::create_directory(dir, ec);
        if (ec) return "cannot make the snapshot directory '" + dir + "': " + ec.message();
    }
    if (!fs::is_directory(dir, ec)) return "the snapshot directory '" + dir + "' is not a directory";
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return "cannot write in the snapshot directory '" + dir + "': " + std::strerror(errno);
    if (auto why = cannot_make_files_in(dir)) return "cannot write in the snapshot directory '" + dir + "': " + *why;
    const fs::path manifest = fs::path(dir) / kSnapshotManifest;
    // A link is refused because rewriting the manifest would otherwise empty the file it points
    // to.
    if (fs::is_symlink(manifest, ec) || (fs::exists(manifest, ec) && !fs::is_regular_file(manifest, ec)))
        return "the snapshot manifest '" + manifest.string() + "' is not a plain file";
    std::ifstream listed(manifest);
    // The heading and the lines of note_snapshot_time are in the same list; they fail
    // snapshot_name and are passed over. A missing manifest simply gives no lines.
    for (std::string name; std::getline(listed, name);)
        if (snapshot_name(name) && !fs::is_directory(fs::symlink_status(fs::path(dir) / name, ec)))
            fs::remove(fs::path(dir) / name, ec);
    listed.close();
    std::vector<std::string> strangers;
    // Runs after the removal, so whatever still has a snapshot name was not listed or could not be
    // removed.
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (snapshot_name(entry.path().filename().string())) strangers.push_back(entry.path().filename().string());
    if (!strangers.empty()) {
        // Sorted because directory order is unspecified; the message then names the same file each
        // time. Three files give the first name and "2 more".
        std::sort(strangers.begin(), strangers.end());
        const std::string more =
            strangers.size() > 1 ? " (and " + std::to_string(strangers.size() - 1) + " more named as snapshots)" : "";
        return "the snapshot directory '" + dir + "' holds " + strangers[0] + more +
               ", which no earlier run listed in " + kSnapshotManifest +
               "; snapshots would overwrite it: move it away or give another directory";
    }
    // Emptied only once nothing stands in the way, so a refusal leaves the old list as it was.
    std::ofstream fresh(manifest, std::ios::trunc);
    fresh << kManifestHead;
    fresh.close();
    if (!fresh) return "cannot write the snapshot manifest '" + manifest.string() + "': " + std::strerror(errno);
    return std::nullopt;
}

// One line per screen row, trailing blanks kept, so a character's place in its line is its column.
std::string snapshot_text(const ScreenView& screen) {
    std::string text;
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < screen.columns; ++x) text += display::cp437_to_utf8(text_cell(screen, x, y).character);
        text += '\n';
    }
    return text;
}

std::string snapshot_attributes(const ScreenView& screen) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < screen.columns; ++x) {
            const std::uint8_t a = text_cell(screen, x, y).attribute;
            // High digit first: attribute 0x1F becomes "1F", and the cell in column x starts at
            // character 2 * x.
            text += kHex[a >> 4];
            text += kHex[a & 0x0F];
        }
        text += '\n';
    }
    return text;
}

bool write_snapshot(const ScreenView& screen, const char* directory, int number, const display::Font* font,
                    std::string* error) {
    char name[16];
    // Pads to three digits but does not cut: 1000 gives four, which snapshot_name accepts as well.
    std::snprintf(name, sizeof name, "%03d", number);
    const fs::path base = fs::path(directory) / name;
    // Listed before it is written: a run cut short still leaves its files listed.
    auto with = [&](const char* extension) {
        // An empty path means that listing failed and `error` is already set; the callers test for
        // it before they write.
        return list_in_manifest(directory, std::string(name) + extension, error) ? fs::path(base).concat(extension)
                                                                                 : fs::path();
    };
    fs::path path = with(".txt");
    if (path.empty() || !write_file(path, snapshot_text(screen), error)) return false;
    path = with(".attr");
    if (path.empty() || !write_file(path, snapshot_attributes(screen), error)) return false;
    // Without a font the two text files alone count as success.
    if (font == nullptr) return true;
    path = with(".png");
    return !path.empty() &&
           display::write_png(path.string(), display::render_pixels(screen, *font, !display::colour_refused()), error);
}

// Adds a line about the snapshot to the manifest. The time is in microseconds, split into seconds
// and six padded digits: 1050000 gives 1.050000. A long `why` is cut to fit the buffer.
bool note_snapshot_time(const char* directory, int number, MachineTime at, const char* why, std::string* error) {
    char line[96];
    std::snprintf(line, sizeof line, "%03d at %lld.%06lld s: %s", number, static_cast<long long>(at.count() / 1000000),
                  static_cast<long long>(at.count() % 1000000), why);
    return list_in_manifest(directory, line, error);
}

bool write_snapshot(const ScreenView& screen, const char* directory, int number, std::string* error) {
    return write_snapshot(screen, directory, number, host_font(), error);
}

// For callers that only need success or failure: the reason goes to standard error with the
// snapshot's number.
bool write_snapshot(const ScreenView& screen, const char* directory, int number) {
    std::string error;
    if (write_snapshot(screen, directory, number, host_font(), &error)) return true;
    std::cerr << "centurio-pc: snapshot " << number << ": " << error << "\n";
    return false;
}

}  // namespace machine
