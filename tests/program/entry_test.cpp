// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "centrio.h"
#include "paths.h"

namespace {

TEST(Entry, WorkdirAndTimefileFromTheProgramPath) {
    struct Case {
        std::string program;
        std::string workdir;
        std::string timefile;
    };
    // With the 11 characters of OLDTIME.DAT this makes 254, which still fits. One more D makes
    // 255, and the time file falls back to its bare name.
    const std::string long_dir = "C:\\" + std::string(239, 'D') + "\\";  // 243 characters
    const std::string too_long_dir = "C:\\" + std::string(240, 'D') + "\\";
    // Without a backslash after the first character the whole path, file name included, stands as
    // the directory. The 403-character path gives an empty one, although it has a backslash.
    const Case cases[] = {
        {"A:\\CENTRIO.EXE", "A:\\", "A:\\OLDTIME.DAT"},
        {"C:\\Y2K\\TEST\\CENTRIO.EXE", "C:\\Y2K\\TEST\\", "C:\\Y2K\\TEST\\OLDTIME.DAT"},
        {"CENTRIO.EXE", "CENTRIO.EXE", "CENTRIO.EXEOLDTIME.DAT"},
        {"\\CENTRIO.EXE", "\\CENTRIO.EXE", "\\CENTRIO.EXEOLDTIME.DAT"},  // the first character is never looked at
        {"", "", "OLDTIME.DAT"},
        {long_dir + "C.EXE", long_dir, long_dir + "OLDTIME.DAT"},
        // The directory leaves no room for the name: the current directory instead of a cut path.
        {too_long_dir + "C.EXE", too_long_dir, "OLDTIME.DAT"},
        {"A:\\" + std::string(400, 'X'), "", "OLDTIME.DAT"},
    };
    for (const Case& c : cases) {
        char workdir[PATH_SIZE + 8];
        char timefile[PATH_SIZE + 8];
        // The filler makes a write beyond PATH_SIZE visible in the eight spare bytes, which are
        // looked at after both calls.
        std::fill(std::begin(workdir), std::end(workdir), '#');
        std::fill(std::begin(timefile), std::end(timefile), '#');
        BuildWorkdir(c.program.c_str(), workdir);
        BuildTimefile(workdir, timefile);
        EXPECT_EQ(std::string(workdir), c.workdir) << c.program.size();
        EXPECT_EQ(std::string(timefile), c.timefile) << c.program.size();
        // Nothing past the 255 characters of either buffer is touched.
        for (int i = PATH_SIZE; i < PATH_SIZE + 8; ++i) {
            EXPECT_EQ(workdir[i], '#');
            EXPECT_EQ(timefile[i], '#');
        }
    }
}

TEST(Entry, DecodingTakesTheFirstPartsBitsAndAKeptBiosFix) {
    struct Case {
        unsigned char character;
        int rol, accept, at32, at37;
        int kept, fix;  // a BIOS fix verdict kept by a second part, and its value
    };
    const Case cases[] = {
        {'@', 0, 0, 1, 0, 0, 0},
        {'A', 1, 0, 1, 0, 0, 0},
        {'C', 1, 1, 1, 0, 0, 0},
        {0x83, 1, 1, 0, 1, 0, 0},
        {'1', 1, 0, 0, 0, 0, 0},
        {0x00, 0, 0, 0, 0, 0, 0},
        // Bit 2 alone, or bit 5 with bit 3 or 4 (no second part writes those): nothing kept.
        {0x44, 0, 0, 1, 0, 0, 0},
        {0x68, 0, 0, 1, 0, 0, 0},
        {0x75, 1, 0, 1, 0, 0, 0},
        {'|', 0, 0, 1, 0, 0, 0},
        {0xFF, 1, 1, 1, 1, 0, 0},
        // Bit 5 with bits 3 and 4 clear: bit 2 is the BIOS fix found before the cut.
        {0x60, 0, 0, 1, 0, 1, 0},
        {0x65, 1, 0, 1, 0, 1, 1},
        {0xA7, 1, 1, 0, 1, 1, 1},
        {0x24, 0, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        results = Test_Results{};
        DecodeResults(c.character);
        EXPECT_EQ(results.CMOSRol, c.rol) << int(c.character);
        EXPECT_EQ(results.BIOSAccept, c.accept) << int(c.character);
        EXPECT_EQ(results.CentAt32, c.at32) << int(c.character);
        EXPECT_EQ(results.CentAt37, c.at37) << int(c.character);
        EXPECT_EQ(results.FixKept, c.kept) << int(c.character);
        EXPECT_EQ(results.BIOSFix, c.fix) << int(c.character);
        // The leap-year tests are always the second part's own.
        EXPECT_EQ(results.BIOSLeap | results.CMOSLeap, 0) << int(c.character);
        EXPECT_EQ(ExitStatus(results), c.rol + 2 * c.accept + 4 * c.fix) << int(c.character);
    }
    results = Test_Results{};
    results.CMOSRol = results.BIOSAccept = results.BIOSFix = results.BIOSLeap = results.CMOSLeap = 1;
    results.CentAt37 = 1;
    EXPECT_EQ(ResultsByte(results), 0x9F);
    EXPECT_EQ(ExitStatus(results), 31);
    results = Test_Results{};
    results.BIOSFix = results.CMOSLeap = 1;
    results.CentAt32 = 1;
    EXPECT_EQ(ExitStatus(results), 20);
    results = Test_Results{};
}

TEST(Entry, ResultsFromByteUndoesResultsByte) {
    // Trying all 256 values shows that each of the eight bits has a place of its own in the
    // record.
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(ResultsByte(ResultsFromByte(static_cast<uint8_t>(byte))), byte) << byte;
}

}  // namespace
