// SPDX-License-Identifier: MIT
// The trace (--trace): why a row of the results came out as it did, read
// from the trace alone.
#include <gtest/gtest.h>

#include <sstream>

#include "run_pc.h"

namespace {

using e2e::PcRun;

class Trace : public ::testing::TestWithParam<const char*> {};

std::string traced(PcRun& pc, const std::string& machine) {
    std::filesystem::path file = pc.floppy().parent_path() / "trace.txt";
    pc.run({"--machine", machine, "--keys", "enter,enter,enter", "--trace", file.string()});
    return e2e::slurp(file);
}

// Each line in order, each after the one before; the text between the
// lines of `expected` may hold anything.
void expect_in_order(const std::string& trace, const std::vector<std::string>& expected) {
    std::size_t at = 0;
    for (const std::string& e : expected) {
        std::size_t found = trace.find(e, at);
        ASSERT_NE(found, std::string::npos) << "not found after position " << at << ": " << e << "\n" << trace;
        at = found + e.size();
    }
}

// Row 12 of at-no-fix fails: the plain chip rolls into 1900, the BIOS leaves
// that at the restart, and the second part reads century 19, year 00.
TEST_P(Trace, ExplainsRow12OfAnAtWithoutTheFix) {
    PcRun pc(GetParam());
    std::string trace = traced(pc, "at-no-fix");
    expect_in_order(trace, {
                               "power on: at-no-fix",
                               "boot 1",
                               "DOS set date 1999-12-31: done; the BIOS wrote the chip:",
                               "chip date moved on: 1999-12-31 -> 1900-01-01 (this chip does not count the century",
                               "keyboard controller command FEh: pulse the reset line: the PC restarts",
                               "boot 2",
                               "POST found the chip at 1900-01-01",
                               "left it as it was (this BIOS does not repair a century of 19 before a year below 80)",
                               "DOS takes its date and time from the chip: 1980-01-04",
                               "program starts: A:\\CENTRIO.EXE A",
                               "chip read 0x09 (year) = 0x00",
                               "chip read 0x32 (century) = 0x19",
                               "program exits with status 5",
                               "run over: completed: status 5, failed CMOSRol, BIOSFix",
                           });
}

// Rows 14 and 16 of bios-no-leap: the DOS date runs from 28 February to
// 1 March, and 29 February set by hand is taken and kept.
TEST_P(Trace, ExplainsRows14And16OfABiosWithoutTheLeapDay) {
    PcRun pc(GetParam());
    std::string trace = traced(pc, "bios-no-leap");
    expect_in_order(trace, {
                               "boot 2",
                               "DOS set date 2000-02-28: done",
                               "DOS time read x ",
                               "DOS date moved on: 2000-02-28 -> 2000-03-01 (this BIOS's date skips 29 February 2000)",
                               "DOS date read 2000-03-01",
                               "DOS set date 2000-02-29: done",
                               "DOS date read 2000-02-29",
                               "run over: completed: status 8, failed BIOSLeap",
                           });
}

TEST_P(Trace, TellsFilesKeysFaultsAndSnapshots) {
    PcRun pc(GetParam());
    pc.run({"--keys", "f1,enter,enter", "--fault", "fail=write:1", "--trace", "-", "--quiet", "--start", e2e::kIn1999});
    // Every line is stamped: machine time, then the true date and time.
    std::istringstream lines(pc.err());
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) EXPECT_EQ(line.find(" s  1999-"), 11u) << line;
    expect_in_order(pc.err(), {
                                  "snapshot 1",
                                  "key delivered: f1",
                                  "key delivered: enter",
                                  "create A:\\OLDTIME.DAT -> handle 5",
                                  "write handle 5 (A:\\OLDTIME.DAT) -> error 31 (general failure)",
                                  "injected fault fired: write number 1 fails (fail=write:1)",
                                  "run over: stopped",
                              });
}

INSTANTIATE_TEST_SUITE_P(EachCpu, Trace, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
