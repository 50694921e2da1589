/*
 * Writes a screen out as numbered files: its characters, its attributes and, given a font, a
 * picture. Both text forms walk the same grid of cells, so a character and its attribute share row
 * and column. The shorter write_snapshot adds the host's font and prints the error that the longer
 * one hands back.
 */
#include "host/snapshot.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "host/display/cp437.h"
#include "host/display/font.h"
#include "host/display/pixels.h"
#include "host/display/png_file.h"

namespace machine {
namespace {

// Closing before the test brings out errors that show only when buffered bytes are flushed. A
// failed open ends in the same branch.
bool write_file(const std::filesystem::path& path, const std::string& bytes, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Read once per process: every snapshot of a run draws with the same font.
const display::Font* host_font() {
    // A failed load is kept as well, so it is neither retried nor reported again.
    static const std::optional<display::Font> font = [] {
        std::string error;
        std::optional<display::Font> f = display::load_psf(display::kDefaultFontPath, &error);
        if (!f) std::cerr << "centurio-pc: no PNG snapshots: " << error << "\n";
        return f;
    }();
    return font ? &*font : nullptr;
}

Cell text_cell(const ScreenView& screen, int x, int y) { return screen.graphics ? Cell{' ', 0} : screen.at(x, y); }

}  // namespace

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
            // High half first: attribute 0x1F becomes "1F".
            text += kHex[a >> 4];
            text += kHex[a & 0x0F];
        }
        text += '\n';
    }
    return text;
}

// Stops at the first failure, leaving the files already written. The directory must exist.
bool write_snapshot(const ScreenView& screen, const char* directory, int number, const display::Font* font,
                    std::string* error) {
    char name[16];
    // Pads to three digits: 7 gives "007", 1000 stays "1000".
    std::snprintf(name, sizeof name, "%03d", number);
    const std::filesystem::path base = std::filesystem::path(directory) / name;
    // concat changes its path, hence the fresh copy of base.
    auto with = [&](const char* extension) { return std::filesystem::path(base).concat(extension); };
    if (!write_file(with(".txt"), snapshot_text(screen), error)) return false;
    if (!write_file(with(".attr"), snapshot_attributes(screen), error)) return false;
    if (font != nullptr && !display::write_png(with(".png").string(), display::render_pixels(screen, *font), error))
        return false;
    return true;
}

bool write_snapshot(const ScreenView& screen, const char* directory, int number) {
    std::string error;
    if (write_snapshot(screen, directory, number, host_font(), &error)) return true;
    std::cerr << "centurio-pc: snapshot " << number << ": " << error << "\n";
    return false;
}

}  // namespace machine
