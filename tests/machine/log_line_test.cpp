// SPDX-License-Identifier: MIT
// CENTURIO.LOG's lines read back: every field in its place, the endings the
// program writes, and the lines it could not have written named with why.
#include <gtest/gtest.h>

#include <string>

#include "run/log_line.h"

namespace {

using machine::log_lines;
using machine::LogLine;
using machine::parse_log_line;

const std::string kHead = "1999-11-20 10:00:18  BIOS 06/23/99 FC  century 32  results ";

// A line with the given results character, rows, status field and ending.
std::string line(const std::string& character, const std::string& rows, const std::string& status,
                 const std::string& ending) {
    return std::string(kHead)
        .append(character)
        .append("  ")
        .append(rows)
        .append("  status ")
        .append(status)
        .append("  ")
        .append(ending);
}

TEST(LogLine, ReadsEveryFieldOfTodaysLine) {
    std::string why;
    auto l = parse_log_line(
        "1999-11-20 10:00:18  BIOS 06/23/99 F8  century 37  results 81  PFPPPNP  status  1  re-instated", &why);
    ASSERT_TRUE(l) << why;
    EXPECT_EQ(l->when, "1999-11-20 10:00:18");
    EXPECT_EQ(l->bios_date, "06/23/99");
    EXPECT_EQ(l->model, 0xF8);
    EXPECT_EQ(l->century, "37");
    EXPECT_EQ(l->character, 0x81);
    EXPECT_EQ(l->row_letters(), "PFPPPNP");
    EXPECT_EQ(l->status, 1);
    EXPECT_EQ(l->ending, "re-instated");
    EXPECT_FALSE(l->resumed);
    EXPECT_TRUE(l->completed());
    EXPECT_TRUE(l->grid_shown());
}

TEST(LogLine, TakesEveryWayATestEnds) {
    struct Case {
        std::string text;
        std::string ending;
        bool resumed;
    };
    const Case cases[] = {
        {line("40", "PPPNPNP", " 0", "not re-instated"), "not re-instated", false},
        {line("40", "PPPNPNP", " 0", "not-re-instated"), "not-re-instated", false},
        {line("40", "PPPNPNP", " 0", "re-instated resumed"), "re-instated", true},
        {line("00", "-------", "80", "refused: date past 1999"), "refused: date past 1999", false},
        {line("00", "-------", "81", "quit"), "quit", false},
        {line("40", "PPPNTTT", "82", "stopped: disk full"), "stopped: disk full", false},
        {line("40", "PPPN---", "82", "stopped: power cut resumed"), "stopped: power cut", true},
        {line("41", "-------", "83", "restart failed"), "restart failed", false},
        // A row not tested again after a cut: no verdict to hold the status to.
        {line("40", "PPPNRNP", " 8", "re-instated resumed"), "re-instated", true},
        // Trailing blanks an editor left are not part of the line.
        {line("40", "PPPNPNP", " 0", "quit  "), "quit", false},
    };
    for (const Case& c : cases) {
        std::string why;
        auto l = parse_log_line(c.text, &why);
        ASSERT_TRUE(l) << c.text << ": " << why;
        EXPECT_EQ(l->ending, c.ending) << c.text;
        EXPECT_EQ(l->resumed, c.resumed) << c.text;
    }
    std::string why;
    EXPECT_FALSE(parse_log_line(line("00", "-------", "80", "refused: why"), &why)->grid_shown());
}

// Each limit with a case on either side of it.
TEST(LogLine, HoldsEachFieldToWhatTheProgramWrites) {
    struct Case {
        std::string text;
        const char* why;  // a part of the reason; nullptr for a line that reads
    };
    const std::string good_tail = "  BIOS 06/23/99 FC  century 32  results 40  PPPNPNP  status  0  re-instated";
    const Case cases[] = {
        {std::string("2000-02-29 23:59:59") + good_tail, nullptr},
        {std::string("1999-02-29 10:00:00") + good_tail, "does not begin with a date"},
        {std::string("1999-12-31 10:00:00") + good_tail, nullptr},
        {std::string("1999-13-01 10:00:00") + good_tail, "does not begin with a date"},
        {std::string("1999-11-20 24:00:00") + good_tail, "does not begin with a date"},
        {std::string("1979-11-20 10:00:00") + good_tail, "does not begin with a date"},
        {std::string("2027-01-04 10:00:00") + good_tail, nullptr},
        {"centurio was here", "not a CENTURIO.LOG line"},
        {"1999-11-20 10:00:18  BIOS 06/23/99 FC  century 32  results 40  PPPNPNP  st", "cut short"},
        {"1999-11-20 10:00:18  BIOS 06/23/99 XY  century 32  results 40  PPPNPNP  status  0  re-instated",
         "model byte"},
        {"1999-11-20 10:00:18  BIOS 06/23/99 FC  century 33  results 40  PPPNPNP  status  0  re-instated",
         "century register '33'"},
        {"1999-11-20 10:00:18  BIOS 06/23/99 FC  century --  results 40  PPPNPNP  status  0  re-instated", nullptr},
        {"1999-11-20 10:00:18  BIOS 06/23/99 FC  century 32  results 4G  PPPNPNP  status  0  re-instated",
         "results character"},
        {line("40", "PPPNPXP", " 0", "re-instated"), "are not seven of"},
        {line("40", "PPPNPNP", "31", "re-instated"), "do not agree"},  // 31 is a status, but not these rows'
        {line("5F", "FFPFFPF", "31", "re-instated"), nullptr},
        {line("40", "PPPNPNP", "32", "re-instated"), "is not one the program ends with"},
        {line("40", "PPPNPNP", "79", "stopped"), "is not one the program ends with"},
        {line("40", "PPPNPNP", "80", "refused"), nullptr},
        {line("40", "PPPNPNP", "83", "restart failed"), nullptr},
        {line("40", "PPPNPNP", "84", "stopped"), "is not one the program ends with"},
        {line("40", "PPPNPNP", " 0", "finished"), "ends in 'finished'"},
        {line("40", "PPPNPNP", " 0", "refused: "), "ends in 'refused:'"},
        {line("40", "PPPNPNP", " 0", "resumed"), "ends in 'resumed'"},
        // What a terminal would act on is neither taken nor quoted as it is.
        {line("40", "PPPNPNP", "82", "stopped: \x1B[2Jdisk"), "ends in 'stopped: ?[2Jdisk'"},
        {line("40", "PPPNPNP", "82", std::string("stopped: ") + std::string(60, 'x')), nullptr},
        {line("40", "PPPNPNP", " 0", std::string("re-instated") + std::string(60, 'x')), "xxxxxxxxx...'"},
        {"1999-11-20 10:00:18  BIOS 06/2\x07/99 FC  century 32  results 40  PPPNPNP  status  0  re-instated",
         "'06/2?/99'"},
    };
    for (const Case& c : cases) {
        std::string why;
        auto l = parse_log_line(c.text, &why);
        if (c.why == nullptr) {
            EXPECT_TRUE(l) << c.text << ": " << why;
        } else {
            EXPECT_FALSE(l) << c.text;
            EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
        }
    }
}

// The first part's rows are the results character's; every verdict of a
// completed test is its status's; N/A stands only where the grid has one.
TEST(LogLine, RowsTheCharacterOrTheStatusDenyAreDamage) {
    struct Case {
        std::string character, rows, status;
        bool reads;
    };
    const Case cases[] = {
        {"41", "PFPFPNP", " 5", true},
        {"40", "PFPFPNP", " 5", false},  // row 8 failed, the character says it rolled over
        {"41", "PFPPPNP", " 5", false},  // row 12 passed, the status says BIOSFix
        {"41", "PFPFPNP", " 1", false},
        {"40", "PPPNFPP", " 8", true},
        {"40", "PPPNFPF", " 8", false},  // row 18 failed without CMOSLeap
        {"42", "FPPNPNP", " 2", true},
        {"42", "FPPNPNP", " 0", false},  // the status has not the character's BIOSAccept
        {"40", "NPPNPNP", " 0", false},  // no N/A on row 6
        {"81", "PFPPPNP", " 1", true},   // the BIOS mended the chip
        {"80", "PPPPPNP", " 0", false},  // row 12 Pass needs a chip that did not roll over
        {"81", "PFPNPNP", " 1", false},  // and N/A one that did
        {"40", "PPPNPPP", " 0", false},  // row 14 passed: row 16 is N/A
        {"40", "PPPNFNP", " 8", false},  // row 14 failed: row 16 re-checks
        {"40", "PPPNFTP", " 8", true},
        {"41", "PFPF---", "82", true},   // a stopped test: no status to hold the rows to
        {"40", "PFPF---", "82", false},  // but the character still says row 8
    };
    for (const Case& c : cases) {
        std::string why;
        const std::string text = line(c.character, c.rows, c.status, "re-instated");
        EXPECT_EQ(parse_log_line(text, &why).has_value(), c.reads) << text << ": " << why;
    }
}

TEST(LogLine, SplitsTheLogIntoNumberedLines) {
    auto lines = log_lines("one\r\ntwo\n\r\nfour\x1A"
                           "after the end of file");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "one");
    EXPECT_EQ(lines[1].text, "two");
    EXPECT_EQ(lines[2].text, "");
    EXPECT_EQ(lines[3].number, 4);
    EXPECT_EQ(lines[3].text, "four");
    EXPECT_TRUE(log_lines("").empty());
    EXPECT_EQ(log_lines("last without its end").size(), 1u);
}

}  // namespace
