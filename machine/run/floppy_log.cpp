// SPDX-License-Identifier: MIT
#include "run/floppy_log.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace machine {
namespace {

// Measures the log on a floppy and, after a run, picks out the last whole line added past that
// size. A caller takes the size first and hands it back as `before`; both functions look the file
// up afresh, so they share no state.
constexpr std::string_view kLogName = "CENTURIO.LOG";

}  // namespace

std::uintmax_t floppy_log_size(const Floppy& f) {
    auto path = floppy_find(f, kLogName);
    std::error_code ec;
    std::uintmax_t size = path ? std::filesystem::file_size(*path, ec) : 0;
    // A failed file_size returns the largest uintmax_t, which would pass for a huge log, so the
    // error becomes 0.
    return ec ? 0 : size;
}

std::optional<std::string> floppy_log_line(const Floppy& f, std::uintmax_t before) {
    auto path = floppy_find(f, kLogName);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (before > text.size()) before = 0;
    std::string added = text.substr(before);
    // Only a line that ends counts: the program never leaves part of one.
    std::size_t end = added.rfind('\n');
    if (end == std::string::npos) return std::nullopt;
    // Looks back from just before the closing newline. In "a\r\nb\r\n" `end` is 5 and the earlier
    // newline is at 2, so the line starts at 3 and, once its '\r' is dropped, is "b".
    std::size_t start = added.rfind('\n', end == 0 ? std::string::npos : end - 1);
    start = (start == std::string::npos || end == 0) ? 0 : start + 1;
    std::string line = added.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace machine
