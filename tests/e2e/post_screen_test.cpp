// SPDX-License-Identifier: MIT
// What the PC shows before the program: its BIOS's self test (the banner and
// date of the machine's BIOS, the memory, what it made of the chip's date)
// and the floppy's DOS starting, on the screen, in the report and the trace,
// at power-on and at the restart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "run_pc.h"

namespace {

using e2e::PcRun;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> lines_of(const nlohmann::json& screen) {
    std::vector<std::string> lines;
    for (const auto& line : screen) lines.push_back(line.get<std::string>());
    return lines;
}

// A floppy that runs nothing leaves the boot's screen up: the run's last
// snapshot shows the POST of that machine's BIOS and the DOS's greeting.
TEST(PostScreen, EachMachinesBiosShowsItsBannerDateAndMemory) {
    struct Case {
        const char* machine;
        const char* banner;
        const char* date;
    };
    for (const Case& c : {Case{"y2k-ready", "Larkspur PCI/ISA BIOS 5.20", "BIOS date 04/21/98"},
                          {"at-no-fix", "Tessera AT ROM BIOS 1.01", "BIOS date 11/15/85"},
                          {"qemu-seabios", "SeaBIOS 1.16 on QEMU 7.2", "BIOS date 06/23/99"}}) {
        SCOPED_TRACE(c.machine);
        PcRun pc("host");
        pc.prepare_floppy();
        pc.put("AUTOEXEC.BAT", "@ECHO OFF\r\nREM nothing to run\r\n");
        EXPECT_EQ(pc.run({"--machine", c.machine, "--keys", "enter", "--start", e2e::kIn1999}), 66) << pc.err();
        const int last = pc.snapshot_count();
        ASSERT_GT(last, 0);
        EXPECT_EQ(pc.screen_row(last, 1), std::string(c.banner).append(80 - std::strlen(c.banner), ' '));
        EXPECT_THAT(pc.screen_row(last, 2), ::testing::StartsWith(c.date));
        EXPECT_THAT(pc.screen_row(last, 4), ::testing::StartsWith("Memory test: 640K OK"));
        EXPECT_THAT(pc.screen_row(last, 6), ::testing::StartsWith("Starting from floppy..."));
        EXPECT_THAT(pc.screen_row(last, 8), ::testing::StartsWith("CentDOS"));
        // Light grey on black, as a BIOS leaves the text screen.
        EXPECT_EQ(pc.attributes(last).substr(0, 4), "0707");
        ASSERT_EQ(pc.report()["post_screens"].size(), 1u);
        EXPECT_EQ(pc.report()["post_screens"][0][0], c.banner);
    }
}

// At the restart each BIOS says what it did with the date the chip brought
// through it, and only where it did something; the program's own screens
// come as before.
TEST(PostScreen, TheRestartSaysWhatTheBiosMadeOfTheChipsDate) {
    struct Case {
        const char* machine;
        std::vector<std::string> restart;  // the lines after the memory count
    };
    const Case cases[] = {
        {"y2k-ready", {"Starting from floppy..."}},
        {"at-no-fix", {"Starting from floppy..."}},  // leaves 1900 without a word
        {"at-bios-fix", {"CMOS date 01/01/1900 not valid: set to 01/01/2000", "Starting from floppy..."}},
        {"bios-range-94", {"CMOS date 01/01/1900 out of range: set to 01/01/1994", "Starting from floppy..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        PcRun pc("host");
        pc.run({"--machine", c.machine, "--keys", "enter,enter,enter,enter,enter", "--start", e2e::kIn1999});
        const nlohmann::json& screens = pc.report()["post_screens"];
        ASSERT_EQ(screens.size(), 2u) << pc.err();
        std::vector<std::string> restart = lines_of(screens[1]);
        ASSERT_GE(restart.size(), 3u);
        EXPECT_EQ(restart[2], "Memory test: 640K OK");
        EXPECT_EQ(std::vector<std::string>(restart.begin() + 3, restart.end()), c.restart);
        // The first boot found the date the test had not touched yet.
        const std::vector<std::string> first = lines_of(screens[0]);
        EXPECT_EQ(first.back(), "Starting from floppy...");
        EXPECT_EQ(first.size(), 4u) << ::testing::PrintToString(first);
        // The welcome screen is the program's own, whatever the boot showed before it.
        EXPECT_THAT(pc.screen_row(1, 1), HasSubstr("Centurio  -  Year 2000 Compliance Test"));
        EXPECT_EQ(pc.screen_row(1, 25), std::string(80, ' '));
    }
    // A PC with no chip says so at its one boot (the test refuses to run there).
    PcRun pc("host");
    EXPECT_EQ(pc.run({"--machine", "no-rtc", "--keys", "enter,enter", "--start", e2e::kIn1999}), 80) << pc.err();
    ASSERT_EQ(pc.report()["post_screens"].size(), 1u);
    EXPECT_THAT(lines_of(pc.report()["post_screens"][0]),
                ElementsAre("Larkspur Modular BIOS 4.03", "BIOS date 07/12/94", "Memory test: 640K OK",
                            "No real-time clock found: date and time not set", "Starting from floppy..."));
}

// The trace says each boot's POST screen beside what the POST did to the chip.
TEST(PostScreen, TheTraceShowsEachBootsPostScreen) {
    PcRun pc("host");
    const std::filesystem::path trace = pc.floppy().parent_path() / "trace.txt";
    ASSERT_EQ(pc.run({"--machine", "at-bios-fix", "--keys", "enter,enter,enter,enter", "--start", e2e::kIn1999,
                      "--trace", trace.string()}),
              1)
        << pc.err();
    const std::string text = e2e::slurp(trace);
    const std::string first =
        "POST screen: Larkspur Modular BIOS 4.03 | BIOS date 07/12/94 | Memory test: 640K OK | Starting from floppy...";
    EXPECT_THAT(text, HasSubstr(first));
    EXPECT_THAT(text, HasSubstr("POST screen: Larkspur Modular BIOS 4.03 | BIOS date 07/12/94 | Memory test: 640K OK | "
                                "CMOS date 01/01/1900 not valid: set to 01/01/2000 | Starting from floppy..."));
}

}  // namespace
