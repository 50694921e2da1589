// Where the test log goes: beside OLDTIME.DAT, in the program's directory.
#include <gtest/gtest.h>

#include <string>

#include "files/testlog.h"
#include "paths.h"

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
