/*
 * Serves DOS file calls on drive A: from the files of one host directory. A path is reduced to an
 * upper-case 8.3 name and matched against the directory's entries; open and create then put the
 * host descriptor in a table whose index is the DOS handle that the other calls take.
 * floppy_attach has to come first, because it marks the handles free: in a zeroed table each slot
 * would look like an open descriptor 0. Injected faults are counted per kind of operation across
 * all files.
 */
#include "floppy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>

#include "platform/raw.h"

namespace machine {
namespace {

bool dos_name_char(unsigned char c) {
    return std::isalnum(c) || std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Counts the operation and says whether an injected fault fails it.
bool fault_hits(Floppy& f, FileOp op) {
    // The count starts at 1 for the first operation, so fail_nth 0 never matches. With fail_op
    // read and fail_nth 3, the third read fails and the fourth goes through.
    int& count = f.faults.op_counts[static_cast<std::size_t>(op)];
    ++count;
    return f.faults.fail_op == op && count == f.faults.fail_nth;
}

int* slot(Floppy& f, int handle) {
    if (handle < 0 || handle >= static_cast<int>(f.host_fds.size())) return nullptr;
    int* fd = &f.host_fds[static_cast<std::size_t>(handle)];
    return *fd < 0 ? nullptr : fd;
}

// Takes over host_fd: it goes into the lowest free slot, or is closed here when none is left, so
// callers never have to close it.
int take_slot(Floppy& f, int host_fd) {
    for (std::size_t i = 0; i < f.host_fds.size(); ++i)
        if (f.host_fds[i] < 0) {
            f.host_fds[i] = host_fd;
            return static_cast<int>(i);
        }
    ::close(host_fd);
    return -dos::ERR_MFILE;
}

}  // namespace

void floppy_attach(Floppy& f, const std::filesystem::path& root) {
    std::string text = root.string();
    f.root.fill('\0');
    // At most 4095 bytes are copied, so the zero fill always leaves a terminator.
    std::copy_n(text.begin(), std::min(text.size(), f.root.size() - 1), f.root.begin());
    f.host_fds.fill(-1);
}

void floppy_close_all(Floppy& f) {
    for (int& fd : f.host_fds) {
        // Freed slots are skipped, so a second call does nothing.
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

std::filesystem::path floppy_root(const Floppy& f) { return std::filesystem::path(f.root.data()); }

std::optional<std::string> dos_file_name(std::string_view path) {
    // For example, a:\readme.txt loses its drive and backslash and comes out as README.TXT. A
    // further separator is refused as a character no name may hold, and a second dot likewise,
    // since it lands in the extension. The names . and .. fail on their empty base.
    if (path.size() >= 2 && path[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(path[0])) != 'A') return std::nullopt;
        path.remove_prefix(2);
    }
    if (!path.empty() && path[0] == '\\') path.remove_prefix(1);
    std::size_t dot = path.find('.');
    std::string_view base = path.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
    std::string name;
    for (std::string_view part : {base, ext}) {
        for (char c : part) {
            if (!dos_name_char(static_cast<unsigned char>(c))) return std::nullopt;
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // The data pointer tells the base from the extension. A trailing dot with nothing after it
        // is dropped, so NAME. becomes NAME.
        if (part.data() == base.data() && !ext.empty()) name += '.';
    }
    return name;
}

std::optional<std::filesystem::path> floppy_find(const Floppy& f, std::string_view dos_name) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(floppy_root(f), ec)) {
        // is_regular_file follows links, so a link to a file has to be turned away by its own
        // test.
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        std::string host = entry.path().filename().string();
        auto as_dos = dos_file_name(host);
        // The colon test is needed because dos_file_name strips a leading A:, which would let a
        // host file named a:foo answer to FOO. When host names differ only in case, the first one
        // the directory yields wins.
        if (as_dos && *as_dos == dos_name && host.find(':') == std::string::npos) return entry.path();
    }
    return std::nullopt;
}

bool floppy_exists(const Floppy& f, std::string_view dos_path) {
    auto name = dos_file_name(dos_path);
    return name && floppy_find(f, *name);
}

int floppy_open(Floppy& f, std::string_view dos_path) {
    // The fault is counted before the name is looked at, so failed lookups count as opens too.
    // Reads, writes and closes count only with a valid handle.
    if (fault_hits(f, FileOp::open)) return -dos::ERR_IO;
    auto name = dos_file_name(dos_path);
    if (!name) return -dos::ERR_NOENT;
    auto host = floppy_find(f, *name);
    if (!host) return -dos::ERR_NOENT;
    int fd = ::open(host->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? -dos::ERR_NOENT : -dos::ERR_ACCES;
    return take_slot(f, fd);
}

int floppy_create(Floppy& f, std::string_view dos_path) {
    if (fault_hits(f, FileOp::create)) return -dos::ERR_IO;
    auto name = dos_file_name(dos_path);
    if (!name) return -dos::ERR_NOENT;
    // This has to come before the open, since O_TRUNC would already have emptied the file.
    if (f.faults.write_protect) return -dos::ERR_ACCES;
    // An existing file keeps its host spelling: creating README.TXT truncates readme.txt rather
    // than adding a second file with the same DOS name.
    auto host = floppy_find(f, *name).value_or(floppy_root(f) / *name);
    int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return -dos::ERR_ACCES;
    return take_slot(f, fd);
}

int floppy_read(Floppy& f, int handle, void* buffer, unsigned count) {
    int* fd = slot(f, handle);
    if (fd == nullptr) return -dos::ERR_BADF;
    if (fault_hits(f, FileOp::read)) return -dos::ERR_IO;
    ssize_t n = ::read(*fd, buffer, count);
    return n < 0 ? -dos::ERR_IO : static_cast<int>(n);
}

int floppy_write(Floppy& f, int handle, const void* buffer, unsigned count) {
    int* fd = slot(f, handle);
    if (fd == nullptr) return -dos::ERR_BADF;
    if (fault_hits(f, FileOp::write)) return -dos::ERR_IO;
    if (f.faults.write_protect) return -dos::ERR_ACCES;
    // With a limit of 100 and 90 bytes written, a request for 20 has room for 10; the next one
    // gets 0. The total spans all files, and removing or truncating one gives nothing back.
    std::int64_t room = f.faults.disk_full_after < 0 ? count : f.faults.disk_full_after - f.faults.written;
    unsigned take = static_cast<unsigned>(std::clamp<std::int64_t>(room, 0, count));
    // A full disk takes what fits, as DOS does, and the caller sees a short count.
    if (take == 0 && count > 0) return 0;
    ssize_t n = ::write(*fd, buffer, take);
    if (n < 0) return -dos::ERR_IO;
    f.faults.written += n;
    return static_cast<int>(n);
}

int floppy_at_end(Floppy& f, int handle) {
    int* fd = slot(f, handle);
    if (fd == nullptr) return -dos::ERR_BADF;
    struct stat st {};
    if (::fstat(*fd, &st) != 0) return -dos::ERR_IO;
    off_t position = ::lseek(*fd, 0, SEEK_CUR);
    return position >= st.st_size ? 1 : 0;
}

int floppy_close(Floppy& f, int handle) {
    int* fd = slot(f, handle);
    if (fd == nullptr) return -dos::ERR_BADF;
    // A failing close still releases the descriptor and the handle, so the error leaks neither.
    bool failed = fault_hits(f, FileOp::close);
    ::close(*fd);
    *fd = -1;
    return failed ? -dos::ERR_IO : 0;
}

int floppy_remove(Floppy& f, std::string_view dos_path) {
    if (fault_hits(f, FileOp::remove)) return -dos::ERR_IO;
    auto name = dos_file_name(dos_path);
    if (!name) return -dos::ERR_NOENT;
    auto host = floppy_find(f, *name);
    if (!host) return -dos::ERR_NOENT;
    // Checked after the lookup, so a missing file is reported as not found even on a protected
    // disk.
    if (f.faults.write_protect) return -dos::ERR_ACCES;
    std::error_code ec;
    return std::filesystem::remove(*host, ec) ? 0 : -dos::ERR_ACCES;
}

}  // namespace machine
