// SPDX-License-Identifier: MIT
// A benchmark's floppy directory, where centurio-pc keeps its own temporary
// disk (in memory where the host offers it), gone with the benchmark.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "pc/test_disk.h"

namespace bench {

class BenchDisk {
public:
    BenchDisk() {
        std::random_device rd;
        path_ = machine::temporary_disk_root() / ("centurio-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~BenchDisk() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    BenchDisk(const BenchDisk&) = delete;
    BenchDisk& operator=(const BenchDisk&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Emptied and made a fresh test disk, for a run that starts from one.
    void fresh() const {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        machine::prepare_test_disk(path_);
    }

private:
    std::filesystem::path path_;
};

}  // namespace bench
