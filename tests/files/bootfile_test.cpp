// SPDX-License-Identifier: MIT
#include "files/bootfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_support.h"
#include "platform/dos.h"

namespace {

using files_test::crlf;
using files_test::err_text;
using files_test::out_text;
using files_test::set_fault;
using testing_support::TestMachine;

const std::string S = "REM ----- Start of Centurio -----\n";
const std::string E = "REM ----- End of Centurio -----\n";
const std::string BLOCK = "<block>";  // where the test expects the new content
const std::string ARMED_AT = "@ECHO OFF\nECHO Continuing Centurio...\nCENTRIO @\n";
const std::string STARTING = "@ECHO OFF\nECHO Starting Centurio...  \nCENTRIO  \n";

std::string Substitute(std::string text, const std::string& content) {
    for (std::size_t at = text.find(BLOCK); at != std::string::npos; at = text.find(BLOCK, at + content.size()))
        text.replace(at, BLOCK.size(), content);
    return text;
}

struct FilterCase {
    const char* name;
    std::string boot;     // bytes of AUTOEXEC.BAT before
    std::string text;     // its text as text mode reads it; the backup is this with CR LF
    std::string rebuilt;  // the new boot file's text, BLOCK standing for the content;
                          // empty when no block is complete and the file stays as it is
};

std::vector<FilterCase> FilterCases() {
    const std::string lower = "rem ----- start of centurio -----\n";
    const std::string spaced = "REM -----  Start of Centurio -----\n";
    const std::string trailing = "REM ----- Start of Centurio ----- \n";
    const std::string start_no_lf = "REM ----- Start of Centurio -----";
    const std::string end_no_lf = "REM ----- End of Centurio -----";
    const std::string long_line = std::string(300, 'L') + "\n";
    const std::string long_start = std::string(266, 'x') + S;  // 300 characters, a marker's text at the end
    const std::string long_end = std::string(268, 'x') + E;
    std::vector<FilterCase> cases = {
        {"no markers", "", "ECHO hi\nPATH A:\\\n", ""},
        {"block with no old lines", "", "A\n" + S + E + "Z\n", "A\n" + S + BLOCK + E + "Z\n"},
        {"block with one old line", "", S + "OLD\n" + E + "Z\n", S + BLOCK + E + "Z\n"},
        {"block with three old lines", "", "A\n" + S + "X\nY\nZZ\n" + E + "Z\n", "A\n" + S + BLOCK + E + "Z\n"},
        {"start marker without end", "", "A\n" + S + "X\nY\n", ""},
        {"a block, then a start marker without end", "", S + E + "A\n" + S + "X\n", ""},
        {"two blocks", "", S + "X\n" + E + "M\n" + S + "Y\n" + E, S + BLOCK + E + "M\n" + S + BLOCK + E},
        {"end marker alone", "", "A\n" + E + "Z\n", ""},
        {"start marker inside a block", "", S + "X\n" + S + "Y\n" + E + "Z\n", S + BLOCK + BLOCK + E + "Z\n"},
        {"marker in lower case", "", lower + "X\n" + E, ""},
        {"marker with other spacing", "", spaced + "X\n", ""},
        {"marker with trailing blank", "", trailing + "X\n", ""},
        {"start marker without final line feed", "", "A\n" + start_no_lf, ""},
        // Typed by hand, a file often lacks its last line end: the block still
        // closes, and its end marker gets its line end back.
        {"end marker without final line feed", "", S + "X\n" + end_no_lf, S + BLOCK + E},
        {"empty file", "", "", ""},
        {"300-character line outside a block", "", long_line + S + E, long_line + S + BLOCK + E},
        {"300-character line inside a block", "", S + long_line + E + "Z\n", S + BLOCK + E + "Z\n"},
        {"300-character line ending in the start marker", "", long_start + "Z\n", ""},
        {"300-character line ending in the end marker", "", S + long_end + "Z\n", ""},
    };
    for (FilterCase& c : cases) c.boot = crlf(c.text);
    // Files not written with CR LF, or not ending at their physical end.
    cases.push_back({"Ctrl-Z and text after it", crlf(S + E) + "\x1a" + "JUNK\r\n" + crlf(E), S + E, S + BLOCK + E});
    cases.push_back({"Ctrl-Z inside a block", crlf(S + "X\n") + "\x1a" + crlf(E), S + "X\n", ""});
    // Found by fuzzing: a run of CRs, each taking the byte after it in its
    // place, shrinks in the copy and again when the rebuild reads the backup.
    cases.push_back(
        {"stray CRs in the user's text", "A\r\r\r\rB\r\n" + crlf(S + E), "A\r\rB\n" + S + E, "A\rB\n" + S + BLOCK + E});
    cases.push_back({"bare line feeds", "A\n" + S + "X\n" + E + "Z\n", "A\n" + S + "X\n" + E + "Z\n",
                     "A\n" + S + BLOCK + E + "Z\n"});
    return cases;
}

TEST(LineFilter, RewritesEveryBootFileAsTheMarkersSay) {
    for (const FilterCase& c : FilterCases()) {
        for (bool arm : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (arm ? ", armed" : ", reset"));
            TestMachine m;
            m.put_file("AUTOEXEC.BAT", c.boot);
            int result = arm ? ArmAuto(ResultsFromByte('@')) : ResetAuto();
            // No complete block, nothing to rewrite: a failure, reported,
            // that leaves the file as it was. Rebuilt, it would lose every
            // line after a start marker that has no end.
            bool none = c.rebuilt.empty();
            EXPECT_EQ(result, none ? 1 : 0);
            EXPECT_EQ(m.file("AUTOEXEC.BAT"), none ? c.boot : crlf(Substitute(c.rebuilt, arm ? ARMED_AT : STARTING)));
            EXPECT_EQ(m.file("AUTOEXEC.BAK"), crlf(c.text));
            EXPECT_EQ(out_text(m), none ? "\r\n\r\nNo Centurio block in A:\\AUTOEXEC.BAT" : "");
            EXPECT_FALSE(m.has_file("AUTOEXEC.$$$"));
        }
    }
}

TEST(LineFilter, ArmThenResetGivesTheBootFileBackByteForByte) {
    const std::string original = crlf("@ECHO OFF\nPROMPT $P$G\n" + S + STARTING + E + "ECHO Remove the disk\n");
    for (uint8_t byte : {0x40, 0x5B, 0x9F}) {
        SCOPED_TRACE(byte);
        TestMachine m;
        m.put_file("AUTOEXEC.BAT", original);
        ASSERT_EQ(ArmAuto(ResultsFromByte(byte)), 0);
        const std::string continuing =
            "@ECHO OFF\nECHO Continuing Centurio...\nCENTRIO " + std::string(1, static_cast<char>(byte)) + "\n";
        const std::string armed = crlf("@ECHO OFF\nPROMPT $P$G\n" + S + continuing + E + "ECHO Remove the disk\n");
        EXPECT_EQ(m.file("AUTOEXEC.BAT"), armed);
        // Later lines keep their byte positions for the command interpreter.
        EXPECT_EQ(armed.size(), original.size());
        EXPECT_EQ(m.file("AUTOEXEC.BAK"), original);

        ASSERT_EQ(ResetAuto(), 0);
        EXPECT_EQ(m.file("AUTOEXEC.BAT"), original);
        EXPECT_EQ(m.file("AUTOEXEC.BAK"), armed);
    }
}

TEST(LineFilter, FindsTheBootFileWhateverTheCaseOfItsHostName) {
    TestMachine m;
    m.put_file("autoexec.bat", crlf(S + E));
    ASSERT_EQ(ArmAuto(ResultsFromByte('@')), 0);
    // The rebuilt file took the old one's place under its DOS name.
    EXPECT_EQ(m.file("AUTOEXEC.BAT"), crlf(S + ARMED_AT + E));
    EXPECT_FALSE(m.has_file("autoexec.bat"));
    EXPECT_EQ(m.file("AUTOEXEC.BAK"), crlf(S + E));
}

struct FailureCase {
    const char* name;
    std::string fault;     // as --fault gives it
    std::string reported;  // the name FileMsg shows
    std::string error;
    bool copy_failed;  // the boot file must then be untouched
};

// The copy reads the boot file of `size` bytes in pieces of 128 and writes
// the backup in pieces of 128. A file in the rebuilt form (CR LF) is then
// read once more for its blocks and written in place; any other is rebuilt
// from the backup (its first piece read in the look for blocks).
std::vector<FailureCase> FailureCases(std::size_t size, bool in_place) {
    const std::size_t copy_reads = (size + 127) / 128;
    const std::size_t copy_writes = (size + 127) / 128;
    std::vector<FailureCase> cases = {
        {"boot file cannot be opened", "fail=open:1", "a:\\autoexec.bat", "Input/output error", true},
        {"boot file read fails", "fail=read:" + std::to_string(copy_reads), "a:\\autoexec.bat", "Input/output error",
         true},
        {"write-protected disk", "write-protect", "a:\\autoexec.bak", "Permission denied", true},
        {"backup cannot be created", "fail=create:1", "a:\\autoexec.bak", "Input/output error", true},
        {"floppy error creating the backup", "critical=create:1", "a:\\autoexec.bak", "Input/output error", true},
        {"disk full during the copy", "disk-full=20", "a:\\autoexec.bak", "No space left on device", true},
        {"backup's close fails", "fail=close:2", "a:\\autoexec.bak", "Input/output error", true},
    };
    if (in_place) {
        cases.insert(cases.end(),
                     {
                         // The block's bytes never reached the file: it is as it was.
                         {"boot file cannot be opened for writing", "fail=open:3", "a:\\autoexec.bat",
                          "Input/output error", true},
                         {"block's write fails", "fail=write:" + std::to_string(copy_writes + 1), "a:\\autoexec.bat",
                          "Input/output error", true},
                         {"boot file's close fails", "fail=close:4", "a:\\autoexec.bat", "Input/output error", false},
                     });
        return cases;
    }
    cases.insert(
        cases.end(),
        {
            {"backup cannot be opened", "fail=open:3", "A:\\AUTOEXEC.BAK", "Input/output error", false},
            {"new boot file cannot be created", "fail=create:2", "a:\\autoexec.bat", "Input/output error", false},
            {"backup read fails", "fail=read:" + std::to_string(copy_reads + 2), "A:\\AUTOEXEC.BAT",
             "Input/output error", false},
            {"disk full during the rebuild", "disk-full=" + std::to_string(size + 20), "a:\\autoexec.bat",
             "No space left on device", false},
            {"new boot file's close fails", "fail=close:5", "a:\\autoexec.bat", "Input/output error", false},
        });
    return cases;
}

TEST(BootFileFailures, EachIsReportedOnceAndTheTextSurvives) {
    const std::string text = "@ECHO OFF\n" + S + ARMED_AT + E + "ECHO Remove the disk\n";
    for (bool in_place : {true, false}) {
        // Bare line feeds are not the rebuilt form: such a file is rebuilt.
        const std::string original = in_place ? crlf(text) : text;
        for (const FailureCase& c : FailureCases(original.size(), in_place)) {
            for (bool arm : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + (in_place ? ", in place" : ", rebuilt") +
                             (arm ? ", arming" : ", resetting"));
                TestMachine m;
                m.put_file("AUTOEXEC.BAT", original);
                set_fault(m, c.fault);
                dos::own_interruptions();  // as the program does first
                EXPECT_EQ(arm ? ArmAuto(ResultsFromByte('A')) : ResetAuto(), 1);
                EXPECT_EQ(out_text(m), "\r\n\r\nCan't access file " + c.reported);
                EXPECT_EQ(err_text(m), ": " + c.error + "\r\n");
                if (c.copy_failed)
                    EXPECT_EQ(m.file("AUTOEXEC.BAT"), original);
                else
                    EXPECT_EQ(m.file("AUTOEXEC.BAK"), crlf(text));
            }
        }
    }
}

// A rebuilt file whose rename fails (also because the old boot file could
// not be removed and holds the name) is copied into the boot file's place
// instead, and the screen says so: the disk is never left without one.
TEST(BootFileFailures, AFailedRenameWritesTheBootFileAgainFromTheRebuiltCopy) {
    const std::string text = "@ECHO OFF\n" + S + STARTING + E + "ECHO Remove the disk\n";
    for (const char* fault : {"fail=rename:1", "fail=remove:1"}) {
        SCOPED_TRACE(fault);
        TestMachine m;
        m.put_file("AUTOEXEC.BAT", text);
        set_fault(m, fault);
        EXPECT_EQ(ArmAuto(ResultsFromByte('@')), 0);
        EXPECT_EQ(out_text(m), crlf("\n\nCan't access file a:\\autoexec.bat\n\nA:\\AUTOEXEC.BAT has been written again "
                                    "from A:\\AUTOEXEC.$$$."));
        EXPECT_EQ(m.file("AUTOEXEC.BAT"), crlf("@ECHO OFF\n" + S + ARMED_AT + E + "ECHO Remove the disk\n"));
        EXPECT_FALSE(m.has_file("AUTOEXEC.$$$"));
        EXPECT_EQ(m.file("AUTOEXEC.BAK"), crlf(text));
    }
}

// In the rebuilt form, the block's bytes change where they stand: the file
// is opened in place and never removed, so no moment is without it.
TEST(LineFilter, ABootFileInTheRebuiltFormIsRewrittenInPlace) {
    struct Case {
        const char* name;
        std::string boot;
        bool in_place;
    };
    const std::string text = "@ECHO OFF\n" + S + STARTING + E + "ECHO after\n";
    const std::vector<Case> cases = {
        {"CR LF throughout", crlf(text), true},
        {"no line end after the user's last line", crlf(text) + "ECHO last", true},
        {"two blocks", crlf(text + S + STARTING + E), true},
        {"bare line feeds", text, false},
        {"a Ctrl-Z at the end", crlf(text) + "\x1a", false},
        {"a lone CR", crlf(text) + "A\rB\r\n", false},
        {"a block of other length", crlf("@ECHO OFF\n" + S + "CENTRIO\n" + E), false},
        {"a start marker inside a block", crlf(S + S + STARTING + E), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine m;
        m.put_file("AUTOEXEC.BAT", c.boot);
        ASSERT_EQ(ArmAuto(ResultsFromByte('@')), 0);
        EXPECT_EQ(m.pc().floppy.faults.op_counts[static_cast<std::size_t>(machine::FileOp::rename)],
                  c.in_place ? 0 : 1);
        EXPECT_EQ(m.pc().floppy.faults.op_counts[static_cast<std::size_t>(machine::FileOp::remove)],
                  c.in_place ? 0 : 1);
        if (c.in_place) {
            std::string armed = c.boot;
            for (std::size_t at = armed.find(crlf(STARTING)); at != std::string::npos; at = armed.find(crlf(STARTING)))
                armed.replace(at, crlf(STARTING).size(), crlf(ARMED_AT));
            EXPECT_EQ(m.file("AUTOEXEC.BAT"), armed);
            ASSERT_EQ(ResetAuto(), 0);
            EXPECT_EQ(m.file("AUTOEXEC.BAT"), c.boot);
        }
    }
}

TEST(BootFileFailures, AMissingBootFileIsReportedAndNothingIsWritten) {
    TestMachine m;
    EXPECT_EQ(ResetAuto(), 1);
    EXPECT_EQ(out_text(m), "\r\n\r\nCan't access file a:\\autoexec.bat");
    EXPECT_EQ(err_text(m), ": No such file or directory\r\n");
    EXPECT_FALSE(m.has_file("AUTOEXEC.BAT"));
    EXPECT_FALSE(m.has_file("AUTOEXEC.BAK"));
}

}  // namespace

namespace {

// Rewriting a boot file costs DOS a few calls per 128 bytes, in step with its
// size (bench/bootfile_bench.cpp measures the time a megabyte takes).
TEST(LineFilter, AMegabyteBootFileIsRewrittenInPieces) {
    std::string text = "@ECHO OFF\n";
    while (text.size() < 512 * 1024) text += "REM a line of the user's own, as long as many are\n";
    text += S + STARTING + E;
    while (text.size() < 1024 * 1024) text += "ECHO after the block, where most lines would be\n";
    TestMachine m;
    m.put_file("AUTOEXEC.BAT", crlf(text));
    ASSERT_EQ(ArmAuto(ResultsFromByte('@')), 0);
    // A copy and a rebuild, each reading and writing the file in 128-byte pieces.
    std::size_t pieces = (crlf(text).size() + 127) / 128;
    EXPECT_LE(m.pc().floppy.faults.operations, static_cast<int>(4 * pieces + 16));
    std::string armed = text;
    armed.replace(armed.find(STARTING), STARTING.size(), ARMED_AT);
    EXPECT_EQ(m.file("AUTOEXEC.BAT"), crlf(armed));
}

}  // namespace
