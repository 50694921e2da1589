// SPDX-License-Identifier: MIT
// The text of a floppy's CENTURIO.LOG, from the log itself, a floppy
// folder or a floppy image.
#pragma once

#include <filesystem>
#include <string>

namespace machine {

struct LogText {
    std::string text;
    std::string source;  // where it was read: the file, or the image and the name on it
    std::string error;   // why nothing could be read; empty when read
};

LogText read_floppy_log(const std::filesystem::path& path);

}  // namespace machine
