// SPDX-License-Identifier: MIT
#include "run/log_source.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <span>

#include "image/fat12.h"

namespace machine {
namespace {

namespace fs = std::filesystem;

// Finds the log text behind a path that may name a folder, a floppy image or the log itself.
// read_floppy_log picks the case: a folder is searched for the log by name, while a file is read
// whole and then judged by its first byte and its size, so an image passes through read_text_file
// before from_image. Failures come back as a LogText with `error` set, which a caller has to test
// before it uses the text.
constexpr std::string_view kLogName = "CENTURIO.LOG";
// More than any floppy holds: nothing larger is read.
constexpr std::uintmax_t kMaxBytes = 3u << 20;
// 160 KB to 2.88 MB.
constexpr std::array<std::uintmax_t, 8> kImageSizes = {163840, 184320,  327680,  368640,
                                                       737280, 1228800, 1474560, 2949120};

// Ignores case, as DOS names do, so a host file named centurio.log matches. The sizes are compared
// first because std::equal reads `b` for as long as `a` lasts.
bool same_name(const std::string& a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

LogText failed(std::string why) {
    LogText t;
    t.error = std::move(why);
    return t;
}

LogText read_text_file(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return failed(std::string("cannot read '") + path.string() + "': " + ec.message());
    // Tested before the buffer is sized, so an oversized file costs no memory. The limit is
    // 3,145,728 bytes, which lets the largest image size, 2,949,120, through.
    if (size > kMaxBytes)
        return failed(std::string("'") + path.string() + "' is " + std::to_string(size) +
                      " bytes, more than any floppy holds");
    std::ifstream in(path, std::ios::binary);
    LogText t;
    t.text.resize(static_cast<std::size_t>(size));
    // read() fails when fewer than `size` bytes arrive, so a file that shrank after it was
    // measured gives an error and not text padded with zeros.
    if (!in || !in.read(t.text.data(), static_cast<std::streamsize>(size)))
        return failed(std::string("cannot read '") + path.string() + "': " + std::strerror(errno));
    t.source = path.string();
    return t;
}

// A boot sector begins with a jump; a log line with a digit.
bool looks_like_image(const std::string& bytes) {
    // An empty file gives 0 here and its size is not in the list, so it is taken as a log without
    // lines.
    const auto first = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
    return first == 0xEB || first == 0xE9 ||
           std::find(kImageSizes.begin(), kImageSizes.end(), bytes.size()) != kImageSizes.end();
}

LogText from_image(const fs::path& path, const std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    ImageFile file = fat12_root_file(std::span<const std::uint8_t>(data, bytes.size()), kLogName);
    if (!file.error.empty())
        return failed(std::string("the floppy image '") + path.string() + "' cannot be read: " + file.error);
    if (!file.found)
        return failed(std::string("the floppy image '") + path.string() + "' has no CENTURIO.LOG in its root folder");
    LogText t;
    t.text = std::move(file.bytes);
    t.source = path.string() + " (" + std::string(kLogName) + " on the image)";
    return t;
}

}  // namespace

LogText read_floppy_log(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status))
        return failed(std::string("cannot read '") + path.string() +
                      "': " + (ec ? ec.message() : "no such file or folder"));
    if (fs::is_directory(status)) {
        for (const auto& entry : fs::directory_iterator(path, ec))
            if (same_name(entry.path().filename().string(), kLogName) && entry.is_regular_file(ec))
                return read_text_file(entry.path());
        // A folder that cannot be opened gives an end iterator and the loop is skipped; `ec` tells
        // that case from a folder without a log.
        if (ec) return failed(std::string("cannot read the folder '") + path.string() + "': " + ec.message());
        return failed(std::string("the folder '") + path.string() + "' has no CENTURIO.LOG");
    }
    if (!fs::is_regular_file(status))
        return failed(std::string("'") + path.string() + "' is neither a file nor a folder");
    LogText t = read_text_file(path);
    if (!t.error.empty() || !looks_like_image(t.text)) return t;
    return from_image(path, t.text);
}

}  // namespace machine
