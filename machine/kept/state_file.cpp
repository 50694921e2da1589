// SPDX-License-Identifier: MIT
#include "kept/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/machine.h"
#include "profiles/profiles.h"

namespace machine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Far more than any state this program writes: a bigger file is not one.
constexpr off_t kMostBytes = 64 * 1024;

// Returns the reason for a refusal, or nullopt once the contents have been appended to `text`.
std::optional<std::string> read_state_file(const fs::path& path, std::string* text) {
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps a FIFO under this name from
    // hanging the open until a writer comes.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? "it is a link" : std::strerror(errno);
    struct stat st {};
    // Asked of the open descriptor, not the path, so the checks hold for the very file that is
    // read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return "it is not a regular file";
    }
    if (st.st_size > kMostBytes) {
        ::close(fd);
        return "it is far too large to be one";
    }
    char buffer[4096];
    ssize_t n = 0;
    // The size is tested again here because the file may grow after fstat; `text` ends at 64 KiB
    // plus one buffer at most.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text->size() <= static_cast<std::size_t>(kMostBytes))
        text->append(buffer, static_cast<std::size_t>(n));
    // Kept before close, which may overwrite errno.
    int e = errno;
    ::close(fd);
    if (n < 0) return std::strerror(e);
    return std::nullopt;
}

// Seconds the chip's date and time lead true time, negative when they lag; empty without a chip or
// a valid date.
std::optional<double> chip_ahead(Machine& m) {
    if (m.rtc.config.kind == ChipKind::none) return std::nullopt;
    MachineTime t = now(m.clock);
    RtcDateTime c = rtc_read_datetime(m.rtc, m.bios.config.century_register, t);
    if (!c.valid) return std::nullopt;
    sys_seconds chip = sys_days{year{c.century * 100 + c.year} / month{static_cast<unsigned>(c.month)} /
                                day{static_cast<unsigned>(c.day)}} +
                       hours{c.hour} + minutes{c.minute} + seconds{c.second};
    // The chip shows whole seconds, so true time is floored first: 12:00:05 against 12:00:03.7
    // gives 2, not 1.3.
    return duration<double>(chip - floor<seconds>(true_now(m))).count();
}

}  // namespace

KeptFile read_kept_file(const fs::path& floppy) {
    KeptFile kept;
    kept.path = floppy / kPcStateFile;
    struct stat st {};
    // lstat sees the link itself, so even a dangling one counts as present and gets its reason
    // from the read.
    if (::lstat(kept.path.c_str(), &st) != 0) return kept;  // no PC on this floppy yet
    kept.present = true;
    std::string text;
    if (auto e = read_state_file(kept.path, &text))
        kept.why = *e;
    else
        kept.state = parse_pc_state(text, &kept.why);
    return kept;
}

std::optional<std::string> save_pc_state(const fs::path& floppy, const PcState& s) {
    const std::string text = pc_state_text(s);
    // The temporary name starts with a dot too: DOS never sees it either. One
    // fixed name, so a run killed while writing leaves nothing that piles up.
    const fs::path temporary = floppy / (std::string(kPcStateFile) + ".new");
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::string(std::strerror(errno));
    std::size_t done = 0;
    bool ok = true;
    // A write may take only part of the text; the next one resumes at `done`.
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    int e = ok ? 0 : errno;
    // Flushed before the rename, so the final name does not come to stand for data still
    // unwritten.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        e = errno;
    }
    // Closed on every path, but an earlier error is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    // Both names are in one directory, so the rename swaps the file in one step; until then the
    // old state stays intact.
    if (ok && ::rename(temporary.c_str(), (floppy / kPcStateFile).c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return std::string(e ? std::strerror(e) : "short write");
    }
    return std::nullopt;
}

PcState pc_state_of(Machine& m, const Profile& p, HostTime host_now) {
    PcState s;
    s.machine = p.name;
    s.settings = settings_of(p);
    s.chip_ahead_seconds = chip_ahead(m);
    s.chip = rtc_keep(m.rtc, now(m.clock));
    s.true_at_off = true_now(m);
    s.host_at_off = host_now;
    return s;
}

std::optional<std::string> save_pc(Machine& m, const Profile& p, const fs::path& floppy, HostTime host_now) {
    return save_pc_state(floppy, pc_state_of(m, p, host_now));
}

}  // namespace machine
