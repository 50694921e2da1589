// SPDX-License-Identifier: MIT
#include "dos/floppy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

#include "dosapi/dosapi.h"

namespace machine {
namespace {

bool dos_name_char(unsigned char c) { return std::isalnum(c) || std::strchr("!#$%&'()-@^_`{}~", c) != nullptr; }

// A bare 8.3 name, upper case: no drive, no directory.
std::optional<std::string> bare_dos_name(std::string_view name) {
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
    std::string upper;
    auto append = [&upper](std::string_view part) {
        for (char c : part) {
            if (!dos_name_char(static_cast<unsigned char>(c))) return false;
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return true;
    };
    if (!append(base)) return std::nullopt;
    if (!ext.empty()) upper += '.';
    if (!append(ext)) return std::nullopt;
    return upper;
}

bool has_disk(const Floppy& f) { return !f.root.empty(); }

bool nth_hit(const FloppyFaults& faults, std::optional<FileOp> op_of_fault, int nth, FileOp op, int count) {
    if (op_of_fault == FileOp::any) return faults.operations == nth;
    return op_of_fault == op && count == nth;
}

// Counts the operation and says how it fails instead of being done (0: it
// is done): an injected fault, or the power going before the disk gets to it.
int fault_hits(Floppy& f, FileOp op) {
    FloppyFaults& faults = f.faults;
    int& count = faults.op_counts[static_cast<std::size_t>(op)];
    // The switch cuts once.
    if (faults.operations + 1 == faults.power_off_before) {
        // Not done, so not counted.
        faults.power_off_before = 0;
        faults.power_off_now = true;
        return -doserr::kGeneralFailure;
    }
    ++count;
    ++faults.operations;
    faults.last_op = op;
    if (faults.operations == faults.power_off_after) {
        faults.power_off_after = 0;
        faults.power_off_now = true;
    }
    if (nth_hit(faults, faults.fail_op, faults.fail_nth, op, count)) {
        ++faults.fired.fail;
        return -doserr::kGeneralFailure;
    }
    if (nth_hit(faults, faults.critical_op, faults.critical_nth, op, count)) {
        ++faults.fired.critical;
        return kGeneralFailureResult;
    }
    return 0;
}

int refuse_write_protected(Floppy& f) {
    ++f.faults.fired.write_protect;
    return kWriteProtectResult;
}

// A regular file of the directory and nothing else: no link is followed, a
// FIFO or device is never waited on, and a file that has other names (a hard
// link, perhaps to a file outside) is never opened for writing.
int open_regular(const std::filesystem::path& host, int flags) {
    int fd = ::open(host.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    bool writing = (flags & O_ACCMODE) != O_RDONLY;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (writing && st.st_nlink > 1)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    // O_NONBLOCK stays: it changes nothing for a regular file.
    return fd;
}

// The host descriptor of a DOS handle, or -1.
int host_fd(const Floppy& f, int handle) {
    if (handle < 0 || handle >= static_cast<int>(f.host_fds.size())) return -1;
    return f.host_fds[static_cast<std::size_t>(handle)];
}

int take_slot(Floppy& f, int fd) {
    for (std::size_t i = 0; i < f.host_fds.size(); ++i)
        if (f.host_fds[i] < 0) {
            f.host_fds[i] = fd;
            return static_cast<int>(i);
        }
    ::close(fd);
    return -doserr::kTooManyOpenFiles;
}

}  // namespace

const char* file_op_name(FileOp op) {
    static constexpr const char* names[] = {"open", "create", "read", "write", "close", "remove", "rename"};
    if (op == FileOp::any || op == FileOp::count_) return "any";
    static_assert(std::size(names) == static_cast<std::size_t>(FileOp::count_));
    return names[static_cast<std::size_t>(op)];
}

bool floppy_attach(Floppy& f, const std::filesystem::path& root) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(root, ec);
    f.root.clear();
    f.host_fds = no_host_files();
    if (ec || absolute.empty()) return false;
    f.root = absolute.string();
    return true;
}

void floppy_close_all(Floppy& f) {
    for (int& fd : f.host_fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

std::filesystem::path floppy_root(const Floppy& f) { return std::filesystem::path(f.root); }

std::optional<std::string> dos_file_name(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(path[0])) != 'A') return std::nullopt;
        path.remove_prefix(2);
    }
    if (!path.empty() && path[0] == '\\') path.remove_prefix(1);
    return bare_dos_name(path);
}

std::optional<std::string> floppy_file_name(const Floppy& f, std::string_view path) {
    bool drive = path.size() >= 2 && path[1] == ':';
    if (!drive && f.current_drive != 'A') return std::nullopt;
    return dos_file_name(path);
}

// Every file operation looks its name up, so the directory is read straight
// from the system: a directory stream takes twice the calls.
std::optional<std::filesystem::path> floppy_find(const Floppy& f, std::string_view dos_name) {
    if (!has_disk(f)) return std::nullopt;
    // Spelt as DOS spells it, a name sorts before every other case of it, so
    // a regular file of that very name is the one a scan would take.
    if (auto bare = bare_dos_name(dos_name); bare && *bare == dos_name) {
        std::filesystem::path exact = floppy_root(f) / *bare;
        struct stat st {};
        if (::lstat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return exact;
    }
    int dir = ::open(f.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return std::nullopt;
    alignas(dirent64) char entries[8192];
    std::string found;
    ssize_t n = 0;
    while ((n = ::getdents64(dir, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            unsigned char type = entry->d_type;
            struct stat st {};
            if (type == DT_UNKNOWN && ::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode))
                type = DT_REG;
            if (type != DT_REG) continue;
            auto as_dos = bare_dos_name(entry->d_name);
            if (!as_dos || *as_dos != dos_name) continue;
            // Host names that differ only in case hold one DOS name: always take the same one.
            if (found.empty() || std::string_view(entry->d_name) < found) found = entry->d_name;
        }
    }
    ::close(dir);
    if (found.empty()) return std::nullopt;
    return floppy_root(f) / found;
}

bool floppy_exists(const Floppy& f, std::string_view dos_path) {
    auto name = floppy_file_name(f, dos_path);
    return name && floppy_find(f, *name);
}

int floppy_open(Floppy& f, std::string_view dos_path, OpenMode mode) {
    if (int e = fault_hits(f, FileOp::open)) return e;
    auto name = floppy_file_name(f, dos_path);
    if (!name) return -doserr::kFileNotFound;
    auto host = floppy_find(f, *name);
    if (!host) return -doserr::kFileNotFound;
    if (mode != OpenMode::read && f.faults.write_protect) return refuse_write_protected(f);
    int flags = mode == OpenMode::read ? O_RDONLY : mode == OpenMode::write ? O_WRONLY : O_RDWR;
    int fd = open_regular(*host, flags);
    if (fd < 0) return errno == ENOENT ? -doserr::kFileNotFound : -doserr::kAccessDenied;
    return take_slot(f, fd);
}

int floppy_create(Floppy& f, std::string_view dos_path) {
    if (int e = fault_hits(f, FileOp::create)) return e;
    if (f.faults.write_protect) return refuse_write_protected(f);
    auto name = floppy_file_name(f, dos_path);
    if (!name || !has_disk(f)) return -doserr::kFileNotFound;
    // A new directory entry in place of the old one, so that whatever else
    // shared the old one's file (a hard link) keeps it as it was. Anything
    // else of that name (a FIFO, a directory) is not a DOS file and stays.
    auto existing = floppy_find(f, *name);
    if (existing && ::unlink(existing->c_str()) != 0) return -doserr::kAccessDenied;
    auto host = existing.value_or(floppy_root(f) / *name);
    int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return -doserr::kAccessDenied;
    return take_slot(f, fd);
}

int floppy_read(Floppy& f, int handle, void* buffer, unsigned count) {
    int fd = host_fd(f, handle);
    if (fd < 0) return -doserr::kInvalidHandle;
    if (int e = fault_hits(f, FileOp::read)) return e;
    ssize_t n = ::read(fd, buffer, count);
    return n < 0 ? -doserr::kGeneralFailure : static_cast<int>(n);
}

int floppy_write(Floppy& f, int handle, const void* buffer, unsigned count) {
    int fd = host_fd(f, handle);
    if (fd < 0) return -doserr::kInvalidHandle;
    if (int e = fault_hits(f, FileOp::write)) return e;
    if (f.faults.write_protect) return refuse_write_protected(f);
    std::int64_t room = f.faults.disk_full_after < 0 ? count : f.faults.disk_full_after - f.faults.written;
    unsigned take = static_cast<unsigned>(std::clamp<std::int64_t>(room, 0, count));
    // A full disk takes what fits, as DOS does, and the caller sees a short count.
    if (take < count && f.faults.disk_full_after >= 0) ++f.faults.fired.disk_full;
    if (take == 0 && count > 0) return 0;
    // DOS ends the file where it stands when asked to write no bytes.
    if (count == 0) return ::ftruncate(fd, ::lseek(fd, 0, SEEK_CUR)) == 0 ? 0 : -doserr::kGeneralFailure;
    ssize_t n = ::write(fd, buffer, take);
    // Writing to a file opened for reading only is refused, as DOS refuses it.
    if (n < 0) return errno == EBADF ? -doserr::kAccessDenied : -doserr::kGeneralFailure;
    f.faults.written += n;
    return static_cast<int>(n);
}

long floppy_seek(Floppy& f, int handle, long offset, int whence) {
    int fd = host_fd(f, handle);
    if (fd < 0) return -doserr::kInvalidHandle;
    if (whence < 0 || whence > 2) return -doserr::kInvalidFunction;
    off_t at = ::lseek(fd, offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
    // DOS has no negative positions to give back.
    if (at < 0 || at > 0x7FFFFFFF) return -doserr::kGeneralFailure;
    return static_cast<long>(at);
}

int floppy_close(Floppy& f, int handle) {
    int fd = host_fd(f, handle);
    if (fd < 0) return -doserr::kInvalidHandle;
    int failed = fault_hits(f, FileOp::close);
    // A critical error leaves the file open for DOS to try again.
    if (is_critical_result(failed)) return failed;
    ::close(fd);
    f.host_fds[static_cast<std::size_t>(handle)] = -1;
    return failed;
}

int floppy_remove(Floppy& f, std::string_view dos_path) {
    if (int e = fault_hits(f, FileOp::remove)) return e;
    auto name = floppy_file_name(f, dos_path);
    if (!name) return -doserr::kFileNotFound;
    auto host = floppy_find(f, *name);
    if (!host) return -doserr::kFileNotFound;
    // Only writing the directory meets the write-protection.
    if (f.faults.write_protect) return refuse_write_protected(f);
    return ::unlink(host->c_str()) == 0 ? 0 : -doserr::kAccessDenied;
}

int floppy_rename(Floppy& f, std::string_view from_path, std::string_view to_path) {
    if (int e = fault_hits(f, FileOp::rename)) return e;
    auto from = floppy_file_name(f, from_path);
    if (!from) return -doserr::kFileNotFound;
    auto to = floppy_file_name(f, to_path);
    if (!to) return -doserr::kAccessDenied;
    auto host = floppy_find(f, *from);
    if (!host) return -doserr::kFileNotFound;
    if (floppy_find(f, *to)) return -doserr::kAccessDenied;
    if (f.faults.write_protect) return refuse_write_protected(f);
    auto target = floppy_root(f) / *to;
    // Never over anything already there, a DOS file or not.
    if (::renameat2(AT_FDCWD, host->c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        return -doserr::kAccessDenied;
    return 0;
}

std::optional<std::string> floppy_peek(const Floppy& f, std::string_view dos_name, std::size_t position,
                                       std::size_t count) {
    auto host = floppy_find(f, dos_name);
    if (!host || position > static_cast<std::size_t>(std::numeric_limits<off_t>::max())) return std::nullopt;
    int fd = open_regular(*host, O_RDONLY);
    if (fd < 0) return std::nullopt;
    std::string bytes(count, '\0');
    ssize_t n = ::pread(fd, bytes.data(), count, static_cast<off_t>(position));
    ::close(fd);
    if (n < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(n));
    return bytes;
}

}  // namespace machine
