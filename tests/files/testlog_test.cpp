// SPDX-License-Identifier: MIT
// Where the test log goes: beside OLDTIME.DAT, in the program's directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "files/report.h"
#include "files/testlog.h"
#include "files_support.h"
#include "paths.h"
#include "platform/dos.h"
#include "screens/screens.h"

namespace {

std::string logfile_of(const std::string& timefile) {
    char logfile[PATH_SIZE];
    BuildLogfile(timefile.c_str(), logfile);
    return logfile;
}

TEST(TestLogPath, BesideTheSavedTime) {
    EXPECT_EQ(logfile_of("A:\\OLDTIME.DAT"), "A:\\CENTURIO.LOG");
    EXPECT_EQ(logfile_of("C:\\Y2K\\TEST\\OLDTIME.DAT"), "C:\\Y2K\\TEST\\CENTURIO.LOG");
    EXPECT_EQ(logfile_of("OLDTIME.DAT"), "CENTURIO.LOG");
}

// The log's name is a character longer than OLDTIME.DAT: a directory that
// leaves no room for it gives the current one, never a cut path.
TEST(TestLogPath, ADirectoryTooLongForTheNameGivesTheCurrentOne) {
    const std::string fits = "C:\\" + std::string(238, 'D') + "\\";  // 242 characters and 12 more: 254
    ASSERT_EQ(fits.size(), 242u);
    EXPECT_EQ(logfile_of(fits + "OLDTIME.DAT"), fits + "CENTURIO.LOG");
    const std::string too_long = "C:\\" + std::string(239, 'D') + "\\";
    EXPECT_EQ(logfile_of(too_long + "OLDTIME.DAT"), "CENTURIO.LOG");
}

}  // namespace

namespace {

using files_test::err_text;
using files_test::out_text;
using files_test::set_fault;
using testing_support::TestMachine;

// How a test ended comes after its status; the line keeps its end, and its
// buffer, whatever the words.
TEST(TestLogLine, TheEndingFollowsTheStatusAndNeverOverrunsTheLine) {
    TestMachine m;
    char line[LOG_LINE_SIZE];
    int length = BuildLogLine(line, 929442030, 0x41, 83, "restart failed");
    const std::string shown(line, static_cast<std::size_t>(length));
    EXPECT_EQ(shown.substr(0, 19), "1999-06-15 10:20:30");
    EXPECT_EQ(shown.substr(37), "  century --  results 41  -------  status 83  restart failed\r\n");
    const std::string wordy(300, 'w');
    length = BuildLogLine(line, 929442030, 0x41, 5, wordy.c_str());
    ASSERT_EQ(length, LOG_LINE_SIZE - 1);
    EXPECT_EQ(std::string(line), std::string(line, static_cast<std::size_t>(length)));
    EXPECT_EQ(std::string(line).substr(static_cast<std::size_t>(length) - 2), "\r\n");
    EXPECT_NE(std::string(line).find("status  5  www"), std::string::npos) << line;
    // A resumed test's mark stays whole at the end: the ending gives way.
    ShowResumed(0);
    length = BuildLogLine(line, 929442030, 0x41, 83, "restart failed");
    EXPECT_THAT(std::string(line), ::testing::EndsWith("status 83  restart failed resumed\r\n"));
    length = BuildLogLine(line, 929442030, 0x41, 5, wordy.c_str());
    ASSERT_EQ(length, LOG_LINE_SIZE - 1);
    EXPECT_THAT(std::string(line), ::testing::EndsWith("www resumed\r\n"));
}

// A log that cannot take the line: reported for a finished test, said
// nothing of for one that stopped (its failure was told already).
TEST(TestLogLine, AFailedAppendIsReportedOnlyWhenAsked) {
    const char line[] = "a line\r\n";
    for (int report : {1, 0}) {
        SCOPED_TRACE(report);
        TestMachine m;
        set_fault(m, "write-protect");
        dos::own_interruptions();  // as the program does first
        EXPECT_EQ(AppendLog("A:\\CENTURIO.LOG", line, 8, report), FILE_FAILED);
        EXPECT_FALSE(m.has_file("CENTURIO.LOG"));
        EXPECT_EQ(out_text(m), report ? "\r\n\r\nCan't access file A:\\CENTURIO.LOG" : "");
        EXPECT_EQ(err_text(m), report ? ": Permission denied\r\n" : "");
    }
}

}  // namespace
