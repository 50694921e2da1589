// SPDX-License-Identifier: MIT
// The whole test on each display the PC can have: a colour adapter, a
// monochrome one (text memory at B000, its own attributes) and a colour one
// that boots into 40 columns. The program must be seen on each, read the
// same, and leave the display as it found it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "run_pc.h"

namespace {

using e2e::PcRun;
using ::testing::HasSubstr;

// Attribute byte (two hex digits) at column c, row r (from 1) of an .attr snapshot.
std::string attribute_at(const std::string& attr, int column, int row) {
    std::size_t line = 0;
    for (int i = 1; i < row; ++i) line = attr.find('\n', line) + 1;
    return attr.substr(line + static_cast<std::size_t>(column - 1) * 2, 2);
}

struct Display {
    const char* name;
    // The grid screen's attributes: banner, title, label, Pass (row 6),
    // Fail (row 8), N/A (row 16), the prompt's bar.
    const char* banner;
    const char* title;
    const char* label;
    const char* pass;
    const char* fail;
    const char* not_applicable;
    const char* bar;
    int mode_left;  // the mode at the end, as the PC started in
    int columns_left;
    const char* cursor_left;  // the cursor lines at the end
};

const Display kDisplays[] = {
    {"colour", "4F", "1F", "17", "12", "14", "13", "4F", 3, 80, "0607"},
    // Monochrome: bars in reverse, the coloured looks bright, the rest normal.
    {"mono", "70", "0F", "07", "0F", "0F", "07", "70", 7, 80, "0B0C"},
    // 40 columns: the test runs in 80x25 colour, the PC is left in 40 again.
    {"cga40", "4F", "1F", "17", "12", "14", "13", "4F", 1, 40, "0607"},
};

class Displays : public ::testing::TestWithParam<const char*> {};

TEST_P(Displays, TheWholeTestReadsTheSameOnEachDisplay) {
    PcRun colour(GetParam());
    const std::vector<std::string> args{"--machine",         "at-no-fix", "--keys",
                                        "enter,enter,enter", "--start",   "1999-06-15 10:20:30"};
    ASSERT_EQ(colour.run(args), 5) << colour.err();
    for (const Display& d : kDisplays) {
        SCOPED_TRACE(d.name);
        PcRun pc(GetParam());
        std::vector<std::string> with = args;
        with.insert(with.end(), {"--set", std::string("display=") + d.name});
        EXPECT_EQ(pc.run(with), 5) << pc.err();
        const nlohmann::json& report = pc.report();
        EXPECT_EQ(report["outcome"], "completed");
        EXPECT_EQ(report["profile"]["settings"]["display"], d.name);
        EXPECT_EQ(report["results"]["failed"], nlohmann::json({"CMOSRol", "BIOSFix"}));
        EXPECT_NEAR(report["clock"]["error_seconds"].get<double>(),
                    colour.report()["clock"]["error_seconds"].get<double>(), 0.01);

        // Every key wait's screen has the colour run's text.
        ASSERT_EQ(pc.snapshot_count(), colour.snapshot_count());
        for (int n = 1; n < pc.snapshot_count(); ++n) EXPECT_EQ(pc.screen_text(n), colour.screen_text(n)) << n;

        const int grid = 2;
        ASSERT_THAT(pc.screen_text(grid), HasSubstr("Test Results"));
        const std::string attr = pc.attributes(grid);
        EXPECT_EQ(attribute_at(attr, 7, 1), d.banner);
        EXPECT_EQ(attribute_at(attr, 34, 4), d.title);
        EXPECT_EQ(attribute_at(attr, 20, 6), d.label);
        EXPECT_EQ(attribute_at(attr, 45, 6), d.pass);
        EXPECT_EQ(attribute_at(attr, 45, 8), d.fail);
        EXPECT_EQ(attribute_at(attr, 45, 16), d.not_applicable);
        EXPECT_EQ(attribute_at(attr, 30, 23), d.bar);

        EXPECT_EQ(report["display"]["mode"], d.mode_left);
        EXPECT_EQ(report["display"]["columns"], d.columns_left);
        EXPECT_EQ(report["display"]["cursor"], d.cursor_left);
        EXPECT_EQ(report["display"]["adapter"], std::string(d.name) == "mono" ? "mono" : "colour");

        // The closing words stay to be read in the mode put back.
        const int last = pc.snapshot_count();
        EXPECT_EQ(pc.screen_row(last, 1).size(), static_cast<std::size_t>(d.columns_left));
        if (d.columns_left == 40) {
            EXPECT_EQ(pc.screen_row(last, 1), "Your date and time have been re-instated");
            EXPECT_EQ(pc.screen_row(last, 4), "Remove the floppy disk from the drive an");
            EXPECT_EQ(pc.screen_row(last, 6), "to restart your computer.               ");
        } else {
            EXPECT_THAT(pc.screen_text(last), HasSubstr("Your date and time have been re-instated"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachCpu, Displays, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
