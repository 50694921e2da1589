// SPDX-License-Identifier: MIT
#include "run/floppy_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "pc/machine.h"

namespace machine {
namespace {

// The holder's text as a line fit for a terminal: the file is the folder's,
// so anything may be in it.
std::string shown_line(const char* text, std::size_t length) {
    std::string line;
    for (std::size_t i = 0; i < length && text[i] != '\n'; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        line += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return line;
}

// The holder writes its name just after it takes the lock: a reader that
// comes in between waits a moment for it.
std::string holder_of(int fd) {
    char text[512];
    for (int tries = 0; tries < 20; ++tries) {
        ssize_t n = ::pread(fd, text, sizeof text, 0);
        if (n > 0) return shown_line(text, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

bool same_file(int fd, const std::filesystem::path& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// One shell word, quoted only when it must be.
std::string shell_word(const std::string& word) {
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_=./:,@+%") ==
            std::string::npos)
        return word;
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace

FloppyLock::~FloppyLock() {
    if (fd_ < 0) return;
    // Gone while still held, so a run that opens it now finds the file it
    // locked no longer named and tries again.
    ::unlink(path_.c_str());
    ::close(fd_);
}

std::optional<std::string> FloppyLock::take(const std::filesystem::path& dir, const std::string& holder, bool* in_use) {
    *in_use = false;
    const std::filesystem::path path = dir / kFloppyLockFile;
    const std::string cannot = "cannot lock the floppy '" + dir.string() + "' for this run: ";
    for (int tries = 0; tries < 10; ++tries) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) return cannot + path.filename().string() + ": " + std::strerror(errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return cannot + path.filename().string() + " is not a plain file";
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            std::string by = error == EWOULDBLOCK ? holder_of(fd) : "";
            ::close(fd);
            if (error != EWOULDBLOCK) return cannot + std::strerror(error);
            *in_use = true;
            return "the floppy '" + dir.string() + "' is in use by " +
                   (by.empty() ? "another run of centurio-pc" : by) +
                   "; one PC runs on a floppy at a time: wait for that run to end, or give another --floppy";
        }
        if (!same_file(fd, path)) {
            // The run that held it ended between our open and our lock.
            ::close(fd);
            continue;
        }
        const std::string line = holder + "\n";
        // The name is for people; a disk too full to take it still locks.
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, line.data(), line.size(), 0) < 0) errno = 0;
        fd_ = fd;
        path_ = path;
        return std::nullopt;
    }
    return cannot + "its lock file keeps being replaced";
}

std::string lock_holder_text(int argc, const char* const argv[]) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char started[64] = "";
    if (::localtime_r(&now, &local) != nullptr) std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S %Z", &local);
    std::string command = "centurio-pc";
    for (int i = 1; i < argc; ++i) command.append(" ").append(shell_word(argv[i]));
    return "centurio-pc pid " + std::to_string(::getpid()) + " (started " + started + ": " + command + ")";
}

}  // namespace machine
