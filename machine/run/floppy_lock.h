// SPDX-License-Identifier: MIT
// One PC on a floppy at a time. A run holds an advisory lock (flock) on a
// file of its floppy folder from before it reads the floppy's PC until it has
// kept it again; the kernel lets the lock go however the process ends (Ctrl-C,
// a kill, a crash), so a floppy is never left locked. The file names the run
// that holds it, for the run refused beside it, under a name DOS cannot see.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace machine {

class FloppyLock {
public:
    FloppyLock() = default;
    FloppyLock(const FloppyLock&) = delete;
    FloppyLock& operator=(const FloppyLock&) = delete;
    ~FloppyLock();

    // Locks the folder `dir` (which must exist) for this run, described as
    // `holder`. Nullopt when it is held; otherwise why not, with `*in_use`
    // set when another run holds it (the message names that run).
    std::optional<std::string> take(const std::filesystem::path& dir, const std::string& holder, bool* in_use);

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

// How a lock names this process: "centurio-pc pid N (started TIME: COMMAND)".
std::string lock_holder_text(int argc, const char* const argv[]);

}  // namespace machine
