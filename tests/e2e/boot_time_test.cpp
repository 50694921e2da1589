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
    // The screen's copy: as the year shift ends, then as CENTRIO.EXE starts
    // to wait; the key comes as the wait's script says, after it.
    EXPECT_NEAR(times({"screen-copy-ms=100"}).key_wait - plain.key_wait, 0.2, 0.001);
    // CENTRIO.EXE draws its first screen with some 1300 cursor moves and reads.
    const double calls = times({"video-call-us=1000"}).key_wait - plain.key_wait;
    EXPECT_GT(calls, 1.0);
    EXPECT_LT(calls, 2.0);
}

// The emulated 386 takes the machine's time for each instruction: from
// power-on to the first key wait the program's share grows with it.
TEST(BootTime, InstructionsTakeTheMachinesTime) {
    auto key_wait = [](const char* cpu, const char* setting) {
        PcRun pc(cpu);
        const std::filesystem::path trace = pc.floppy().parent_path() / "trace.txt";
        pc.run({"--start", e2e::kIn1999, "--keys", "esc", "--trace", trace.string(), "--set", setting});
        return first_seen_at(trace, "the program waits for a key");
    };
    const double none = key_wait("x86", "instruction-ns=1");
    const double stated = key_wait("x86", "instruction-ns=200") - none;
    const double slow = key_wait("x86", "instruction-ns=1000") - none;
    ASSERT_GT(stated, 0.005);
    EXPECT_NEAR(slow / stated, 999.0 / 199.0, 0.25);
}

// A restart's POST may take its own time: the second boot's POST after it.
TEST(BootTime, TheRestartsPostTakesItsOwnTime) {
    auto restart_post = [](std::vector<std::string> settings) {
        PcRun pc("host");
        const std::filesystem::path trace = pc.floppy().parent_path() / "trace.txt";
        std::vector<std::string> args{"--start",           e2e::kIn1999, "--keys",
                                      "enter,enter,enter", "--trace",    trace.string()};
        for (std::string& s : settings) args.insert(args.end(), {"--set", std::move(s)});
        pc.run(args);
        std::ifstream in(trace);
        std::string line;
        double restart = -1, post = -1;
        while (std::getline(in, line)) {
            if (restart < 0 && line.find("the PC restarts") != std::string::npos) restart = std::stod(line);
            if (restart >= 0 && line.find("POST found the chip") != std::string::npos) {
                post = std::stod(line);
                break;
            }
        }
        return post - restart;
    };
    EXPECT_NEAR(restart_post({"post-time=6"}), 6.0, 0.001);
    EXPECT_NEAR(restart_post({"post-time=6", "restart-post-time=9.5"}), 9.5, 0.001);
    EXPECT_NEAR(restart_post({"post-time=6", "restart-post-time=same"}), 6.0, 0.001);
}

}  // namespace
