// SPDX-License-Identifier: MIT
// Why a path the run writes cannot be used, said the same way for every
// output: a new file or folder is made only where its parent folder is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace machine {

// "its parent folder 'a/b' does not exist" or "... is not a folder" when the
// parent of `path` cannot take it; nullopt when it is a folder.
std::optional<std::string> missing_parent(const std::filesystem::path& path);

// Why `path` could not be opened for writing with `error` (an errno): its
// missing parent when that is the cause, else the system's own words.
std::string why_not_written(const std::filesystem::path& path, int error);

// Whether a file can be made in the folder `dir`: nullopt, or why not. A
// folder may say it is writable and still take no file (/proc, a full or
// read-only mount), so one is made and removed.
std::optional<std::string> cannot_make_files_in(const std::filesystem::path& dir);

}  // namespace machine
