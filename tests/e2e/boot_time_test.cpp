// SPDX-License-Identifier: MIT
// A boot's self test takes the same machine time whether the clock follows
// the host or moves only as the program polls.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_pc.h"

namespace {

using e2e::PcRun;

// The machine time of the trace's first line that holds `what`.
double first_seen_at(const std::filesystem::path& trace, const std::string& what) {
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line))
        if (line.find(what) != std::string::npos) return std::stod(line);
    return -1;
}

TEST(BootTime, PostTakesItsSecondsAtBothSpeeds) {
    for (const char* speed : {"real", "virtual"}) {
        SCOPED_TRACE(speed);
        PcRun pc("host");
        const std::filesystem::path trace = pc.floppy().parent_path() / "trace.txt";
        pc.run({"--speed", speed, "--keys", "esc", "--trace", trace.string()});
        double at = first_seen_at(trace, "POST found the chip");
        EXPECT_GE(at, 6.0) << pc.err();
        EXPECT_LT(at, 7.0);
    }
}

// Starting a program and each file operation take the machine's own time:
// the first key wait comes after two starts (the year shift's, then
// CENTRIO.EXE's), and the first part's set of the clock after the saved
// time's file operations. From 1999, where the shift does no work of its
// own: past 1999 it waits for the chip's next second, whose phase moves with
// the start.
TEST(BootTime, ProgramStartsAndFileOperationsTakeTheirTime) {
    struct Times {
        double key_wait, set;
    };
    auto times = [](std::vector<std::string> settings) {
        PcRun pc("host");
        const std::filesystem::path trace = pc.floppy().parent_path() / "trace.txt";
        std::vector<std::string> args{"--start", e2e::kIn1999, "--keys", "enter,esc", "--trace", trace.string()};
        for (std::string& s : settings) args.insert(args.end(), {"--set", std::move(s)});
        pc.run(args);
        return Times{first_seen_at(trace, "the program waits for a key"),
                     first_seen_at(trace, "DOS set time 23:59:59.90")};
    };
    const Times plain = times({});
    ASSERT_GE(plain.key_wait, 6.0);
    ASSERT_GT(plain.set, plain.key_wait);
    // YEARSHFT.EXE BEFORE and CENTRIO.EXE: two starts.
    EXPECT_NEAR(times({"load-time=1.5"}).key_wait - plain.key_wait, 3.0, 0.001);
    // CENTRIO.EXE is 20 to 24 KiB, YEARSHFT.EXE 10 to 13.
    const double per_kib = times({"load-ms-per-kib=100"}).key_wait - plain.key_wait;
    EXPECT_GT(per_kib, 3.0);
    EXPECT_LT(per_kib, 3.7);
    // Between the key and the set: the saved time's removes, create and write.
    const Times slow_disk = times({"file-op-ms=100"});
    const double ops = (slow_disk.set - slow_disk.key_wait) - (plain.set - plain.key_wait);
    EXPECT_GT(ops, 0.25);
    EXPECT_LT(ops, 0.75);
    EXPECT_NEAR(times({"load-time=0", "file-op-ms=0", "load-ms-per-kib=0"}).set, plain.set, 0.001)
        << "y2k-ready takes no time for either";
}

}  // namespace
