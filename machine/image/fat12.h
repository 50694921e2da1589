// SPDX-License-Identifier: MIT
// A file of a FAT12 floppy image's root directory, read with every offset,
// cluster and size checked against the image: any bytes give the file or
// a reason, never a read outside them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

struct ImageFile {
    bool found = false;  // the root directory names the file
    std::string bytes;   // its contents, when found and whole
    std::string error;   // why the image, or the file on it, cannot be read
};

// `name` as DOS writes it (8.3, any case). An image whose boot sector
// holds no FAT12 parameter block, or whose tables lead outside it, gives an
// error; a missing file gives found false and no error.
ImageFile fat12_root_file(std::span<const std::uint8_t> image, std::string_view name);

// The names of the files in the root directory, as DOS writes them
// ("CENTRIO.EXE"), in the directory's order; empty with `error` set for an
// image with no FAT12 parameter block.
std::vector<std::string> fat12_root_names(std::span<const std::uint8_t> image, std::string* error);

}  // namespace machine
