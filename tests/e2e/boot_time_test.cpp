// A boot's self test takes the same machine time whether the clock follows
// the host or moves only as the program polls.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "run_pc.h"

namespace {

using e2e::PcRun;

// The machine time of the trace's first line that says what POST found.
double post_seen_at(const std::filesystem::path& trace) {
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line))
        if (line.find("POST found the chip") != std::string::npos) return std::stod(line);
    return -1;
}

TEST(BootTime, PostTakesItsSecondsAtBothSpeeds) {
    for (const char* speed : {"real", "virtual"}) {
        SCOPED_TRACE(speed);
        PcRun pc("host");
        const std::filesystem::path trace = pc.floppy().parent_path() / "trace.txt";
        pc.run({"--speed", speed, "--keys", "esc", "--trace", trace.string()});
        double at = post_seen_at(trace);
        EXPECT_GE(at, 6.0) << pc.err();
        EXPECT_LT(at, 7.0);
    }
}

}  // namespace
