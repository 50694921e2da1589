// SPDX-License-Identifier: MIT
#include "run/image_files.h"

#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "image/fat12.h"

namespace machine {

namespace fs = std::filesystem;

// Reads the whole image into memory and lists its root directory before it touches the folder,
// then empties the folder and writes the files one by one. An image that cannot be opened or
// listed therefore leaves the folder as it was, while an error met later leaves it with only the
// files written so far.
std::optional<std::string> copy_image_files(const fs::path& image, const fs::path& folder) {
    std::ifstream in(image, std::ios::binary);
    if (!in) return image.string() + ": cannot be read";
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::span<const std::uint8_t> disk(bytes);
    std::string error;
    std::vector<std::string> names = fat12_root_names(disk, &error);
    if (!error.empty()) return image.string() + ": " + error;
    std::error_code ec;
    // Only regular files go; subfolders stay.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) fs::remove(entry.path(), ec);
    for (const std::string& name : names) {
        ImageFile f = fat12_root_file(disk, name);
        if (!f.error.empty()) return image.string() + ": " + f.error;
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
        // A failed open shows here too, since writing to an unopened stream leaves it failed.
        if (!out) return (folder / name).string() + ": cannot be written";
    }
    return std::nullopt;
}

}  // namespace machine
