// SPDX-License-Identifier: MIT
#include "text/output_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace machine {

namespace fs = std::filesystem;

// Failures to write are explained by looking at the parent folder first and at the system's error
// text second. The folder test goes further and makes a real file, then removes it.
std::optional<std::string> missing_parent(const fs::path& path) {
    fs::path p = path;
    if (!p.has_filename()) p = p.parent_path();  // "new/"
    fs::path parent = p.parent_path();
    // A bare file name has no parent part; it goes in the current folder.
    if (parent.empty()) parent = ".";
    std::error_code ec;
    const fs::file_status status = fs::status(parent, ec);
    if (fs::is_directory(status)) return std::nullopt;
    if (fs::exists(status)) return "its parent '" + parent.string() + "' is not a folder";
    return "its parent folder '" + parent.string() + "' does not exist";
}

std::string why_not_written(const fs::path& path, int error) {
    // Only these two errors can come from the parent; if it turns out to be a folder, the system's
    // words are used.
    if (error == ENOENT || error == ENOTDIR)
        if (auto why = missing_parent(path)) return *why;
    return std::strerror(error);
}

std::optional<std::string> cannot_make_files_in(const fs::path& dir) {
    const fs::path probe = dir / (".centurio-probe-" + std::to_string(::getpid()));
    // O_EXCL refuses a name that is already there, so the unlink below removes only a file made
    // here.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return std::nullopt;
        return std::string("no file can be made in it: ") + std::strerror(errno);
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

}  // namespace machine
