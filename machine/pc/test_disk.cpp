// SPDX-License-Identifier: MIT
#include "pc/test_disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "pc/dos_files.h"
#include "pc/machine.h"
#include "text/output_path.h"

namespace machine {
namespace {

namespace fs = std::filesystem;

// A fresh disk's files are first written under these names, which no 8.3
// name maps to (they start with a dot), so DOS never sees one half-made.
constexpr std::string_view kNewPrefix = ".centurio-pc-new.";

struct DiskFile {
    const char* name;
    std::string_view bytes;
};

std::string_view text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

fs::path new_name(const fs::path& dir, const char* name) { return dir / (std::string(kNewPrefix) + name); }

// Nullopt when all of `bytes` is in a new file at `path`; else why not, with
// how far it got. Whatever had the name goes first, so a leftover linked to
// a file elsewhere is never written through.
std::optional<std::string> write_whole(const fs::path& path, std::string_view bytes) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::string(std::strerror(errno));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::string(std::strerror(errno));
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return std::nullopt;
    return std::string(std::strerror(error)) + " after " + std::to_string(done) + " of its " +
           std::to_string(bytes.size()) + " bytes";
}

// Whether the folder holds nothing of DOS's or of a PC's: nothing at all, or
// only a run's lock and the leftovers of a fresh disk that was never finished.
bool holds_no_disk(const fs::path& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name != kFloppyLockFile && !name.starts_with(kNewPrefix)) return false;
    }
    return !ec;
}

std::string names_of(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text.append(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ").append(names[i]);
    return text;
}

}  // namespace

std::optional<std::string> ready_floppy_folder(const fs::path& dir) {
    std::error_code ec;
    const std::string said = "the floppy directory '" + dir.string() + "'";
    if (!fs::exists(dir, ec)) {
        if (auto why = missing_parent(dir)) return said + " cannot be made: " + *why;
        fs::create_directory(dir, ec);
        if (ec) return said + " cannot be made: " + ec.message();
    }
    if (!fs::is_directory(dir, ec)) return said + " is not a directory";
    if (access(dir.c_str(), R_OK | W_OK | X_OK) != 0) return said + " is not readable and writable";
    return std::nullopt;
}

std::optional<std::string> cannot_hold_test(const fs::path& dir) {
    if (auto why = cannot_make_files_in(dir))
        return "the floppy directory '" + dir.string() + "' cannot hold the test: " + *why;
    return std::nullopt;
}

std::optional<std::string> prepare_test_disk(const fs::path& dir) {
    if (auto why = ready_floppy_folder(dir)) return why;
    // Refused here, once, rather than as a boot file missing after the run.
    if (auto why = cannot_hold_test(dir)) return why;
    std::error_code ec;
    if (!holds_no_disk(dir)) {
        // A disk a killed run was renaming into place keeps no leftovers.
        for (const char* name : {"CENTRIO.EXE", "RESET.COM", "YEARSHFT.EXE", "AUTOEXEC.BAT"})
            fs::remove(new_name(dir, name), ec);
        return std::nullopt;
    }

    // The boot file last: a folder that holds it holds the programs it runs.
    const std::array<DiskFile, 4> files{{{"CENTRIO.EXE", text_of(centrio_exe_file())},
                                         {"RESET.COM", text_of(reset_com_file())},
                                         {"YEARSHFT.EXE", text_of(yearshft_exe_file())},
                                         {"AUTOEXEC.BAT", kFreshAutoexec}}};
    std::string failure;
    for (const DiskFile& f : files)
        if (auto why = write_whole(new_name(dir, f.name), f.bytes)) {
            failure = std::string(f.name) + ": " + *why;
            break;
        }
    for (const DiskFile& f : files) {
        if (!failure.empty()) break;
        fs::rename(new_name(dir, f.name), dir / f.name, ec);
        if (ec) failure = std::string(f.name) + ": " + ec.message();
    }
    if (failure.empty()) return std::nullopt;
    // Whole or not at all: the folder held none of them, and goes back
    // to that, so the same command makes the disk afresh once there is room.
    std::vector<std::string> missing;
    for (const DiskFile& f : files) {
        fs::remove(new_name(dir, f.name), ec);
        fs::remove(dir / f.name, ec);
        if (!fs::exists(dir / f.name, ec)) missing.emplace_back(f.name);
    }
    std::sort(missing.begin(), missing.end());
    return "cannot write the test disk in '" + dir.string() + "': " + failure + "; the folder is left without " +
           names_of(missing) + (missing.size() == files.size() ? ", as it was" : "");
}

std::filesystem::path temporary_disk_root() {
    std::error_code ec;
    const char* tmpdir = std::getenv("TMPDIR");
    if ((tmpdir == nullptr || *tmpdir == '\0') && fs::is_directory("/dev/shm", ec) &&
        access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path();
}

}  // namespace machine
