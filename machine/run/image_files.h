// SPDX-License-Identifier: MIT
// A floppy image's files read back into a host folder, so that what reads a
// test disk's files (the report's list, the log line, the outcome's look at
// the boot file) reads the image's.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace machine {

// Empties `folder` of files and writes each file of the image's root
// directory into it; the reason when the image cannot be read.
std::optional<std::string> copy_image_files(const std::filesystem::path& image, const std::filesystem::path& folder);

}  // namespace machine
