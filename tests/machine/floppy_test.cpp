// SPDX-License-Identifier: MIT
#include "dos/floppy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/break_and_critical_error.h"
#include "host_file.h"
#include "text/floppy_fault.h"
#include "platform/dos.h"
#include "platform/raw.h"
#include "support.h"

namespace {

using machine::FileOp;
using ::testing::HasSubstr;
using testing_support::TestMachine;

// Built from the pointer and the stored length, so the result doesn't depend on a terminating zero
// in the buffer.
std::string err_text(TestMachine& m) { return {m.pc().err.text.data(), m.pc().err.length}; }

TEST(FloppyNames, DosPathsMapToUpperCase83NamesOfTheRootOnly) {
    struct Case {
        const char* path;
        const char* name;  // nullptr: names no file of the root
    };
    // A path may carry drive A, a leading backslash, both or neither. Another drive, a further
    // path part, a wildcard, a space, a second dot or a part longer than 8.3 gives no name. Long
    // names are refused rather than cut: LONGFILENAME.TXT does not become LONGFILE.TXT.
    const Case cases[] = {
        {"a:\\autoexec.bat", "AUTOEXEC.BAT"},
        {"A:\\AutoExec.Bat", "AUTOEXEC.BAT"},
        {"A:OLDTIME.DAT", "OLDTIME.DAT"},
        {"reset.com", "RESET.COM"},
        {"\\README", "README"},
        {"A:\\$~1-X_Y.{}", "$~1-X_Y.{}"},
        {"b:\\autoexec.bat", nullptr},
        {"C:AUTOEXEC.BAT", nullptr},
        {"..", nullptr},
        {"..\\etc", nullptr},
        {"a:\\..\\autoexec.bat", nullptr},
        {"SUB\\FILE.TXT", nullptr},
        {"A:\\\\FILE.TXT", nullptr},
        {"/etc/passwd", nullptr},
        {"../x", nullptr},
        {"LONGFILENAME.TXT", nullptr},
        {"FILE.TEXT", nullptr},
        {"A.B.C", nullptr},
        {"", nullptr},
        {"A:\\", nullptr},
        {"NAME WITH.TXT", nullptr},
        {"*.BAT", nullptr},
    };
    for (const Case& c : cases) {
        auto name = machine::dos_file_name(c.path);
        // The null case is split off because the comparison below would otherwise build a string
        // from a null pointer.
        if (c.name == nullptr)
            EXPECT_FALSE(name) << c.path << " gave " << name.value_or("");
        else
            EXPECT_EQ(name.value_or("<none>"), c.name) << c.path;
    }
}

// Names differing only in case hold one DOS file: always the one spelt first
// in byte order, and only a regular file.
TEST(FloppyNames, OfSeveralCasesOfANameTheFirstRegularFileIsTheDosFile) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // "name=text"; "name>" is a link to a file outside
        const char* read;
    };
    // Upper-case letters sort before lower-case ones in byte order, so AUTOEXEC.BAT comes before
    // AutoExec.Bat, and that before autoexec.bat. In the last case the link would sort first but
    // is passed over, and the lower-case regular file is read. The cases need a host file system
    // that tells case apart.
    const Case cases[] = {
        {"upper-case one among others", {"autoexec.bat=lower", "AutoExec.Bat=mixed", "AUTOEXEC.BAT=upper"}, "upper"},
        {"no upper-case one", {"autoexec.bat=lower", "AutoExec.Bat=mixed"}, "mixed"},
        {"upper-case one a link", {"AUTOEXEC.BAT>", "autoexec.bat=lower"}, "lower"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine m;
        // The suffix is added to the folder's own name, so this file lies beside the floppy folder
        // and not in it. It has to be removed separately at the end of the pass.
        std::filesystem::path outside = m.floppy_dir().string() + "-outside.txt";
        { std::ofstream(outside) << "outside"; }
        for (const std::string& file : c.files) {
            if (file.back() == '>') {
                std::filesystem::create_symlink(outside, m.floppy_dir() / file.substr(0, file.size() - 1));
            } else {
                std::size_t eq = file.find('=');
                m.put_file(file.substr(0, eq), file.substr(eq + 1));
            }
        }
        int handle = machine::floppy_open(m.pc().floppy, "A:\\AUTOEXEC.BAT");
        ASSERT_GE(handle, 0);
        char buffer[16] = {};
        int n = machine::floppy_read(m.pc().floppy, handle, buffer, sizeof buffer);
        machine::floppy_close(m.pc().floppy, handle);
        // A failed read gives a negative count; it is turned into an empty string here, since
        // converted to a size it would run far past the buffer.
        EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), c.read);
        std::filesystem::remove(outside);
    }
}

TEST(FloppyNames, HostFilesAreFoundWhateverTheirCase) {
    TestMachine m;
    machine::Floppy& f = m.pc().floppy;
    m.put_file("autoexec.bat", "lower");
    int handle = machine::floppy_open(f, "A:\\AUTOEXEC.BAT");
    ASSERT_GE(handle, 0);
    char buffer[8] = {};
    EXPECT_EQ(machine::floppy_read(f, handle, buffer, sizeof buffer), 5);
    EXPECT_EQ(machine::floppy_close(f, handle), 0);
    // Creating rewrites the same host file rather than adding a second one.
    handle = machine::floppy_create(f, "a:\\AutoExec.bat");
    ASSERT_GE(handle, 0);
    // Three bytes replace the five of "lower". The check for exactly "new" below therefore also
    // shows that creating cut the old content off.
    EXPECT_EQ(machine::floppy_write(f, handle, "new", 3), 3);
    EXPECT_EQ(machine::floppy_close(f, handle), 0);
    EXPECT_EQ(m.file("autoexec.bat"), "new");
    EXPECT_FALSE(m.has_file("AUTOEXEC.BAT"));
    // A new file gets the upper-case name.
    handle = machine::floppy_create(f, "a:\\new.txt");
    ASSERT_GE(handle, 0);
    machine::floppy_close(f, handle);
    EXPECT_TRUE(m.has_file("NEW.TXT"));
    EXPECT_EQ(machine::floppy_remove(f, "New.Txt"), 0);
    EXPECT_FALSE(m.has_file("NEW.TXT"));
}

TEST(FloppyNames, NothingOutsideTheRootCanBeReached) {
    TestMachine m;
    machine::Floppy& f = m.pc().floppy;
    std::filesystem::path outside = m.floppy_dir().string() + "-outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "SECRET.TXT") << "secret";
    std::filesystem::create_directory_symlink(outside, m.floppy_dir() / "SUB");
    // Unlike the link to the folder above, this one has a valid 8.3 name in the root, so the name
    // check alone cannot turn it away; the kind of the host file has to be looked at.
    std::filesystem::create_symlink(outside / "SECRET.TXT", m.floppy_dir() / "LINK.TXT");
    std::filesystem::create_directories(m.floppy_dir() / "DIR");
    m.put_file("DIR/FILE.TXT", "inside a subdirectory");
    m.put_file("longfilename.txt", "not an 8.3 name");

    // The paths fail for different reasons: a link, a folder, a path through either, a long host
    // name asked for by its first eight letters, a parent folder and another drive. Each must give
    // the same "no such file" answer from open and remove.
    for (const char* path : {"LINK.TXT", "SUB\\SECRET.TXT", "DIR", "DIR\\FILE.TXT", "LONGFILE.TXT",
                             "..\\"
                             "SECRET.TXT",
                             "B:\\SECRET.TXT"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(machine::floppy_open(f, path), -dos::ERR_NOENT);
        EXPECT_EQ(machine::floppy_remove(f, path), -dos::ERR_NOENT);
        EXPECT_FALSE(machine::floppy_exists(f, path));
    }
    // Creating over a link or a directory fails instead of following it.
    EXPECT_LT(machine::floppy_create(f, "LINK.TXT"), 0);
    EXPECT_LT(machine::floppy_create(f, "SUB"), 0);
    EXPECT_LT(machine::floppy_create(f, "DIR"), 0);
    EXPECT_LT(machine::floppy_create(f, "SUB\\SECRET.TXT"), 0);
    // The link must survive both the earlier remove and the create, and its target must keep its
    // text. A create that followed the link would have emptied the file outside.
    EXPECT_TRUE(std::filesystem::is_symlink(m.floppy_dir() / "LINK.TXT"));
    EXPECT_EQ(testing_support::slurp(outside / "SECRET.TXT"), "secret");
    std::filesystem::remove_all(outside);
}

TEST(FloppyHandles, ANewFloppyHasNoOpenFilesAndNoDisk) {
    // Used without floppy_attach, so there is no root folder behind it.
    machine::Floppy f{};
    char byte = 0;
    // Handle 0 must not reach the host's standard input.
    EXPECT_EQ(machine::floppy_read(f, 0, &byte, 1), -dos::ERR_BADF);
    EXPECT_EQ(machine::floppy_close(f, 0), -dos::ERR_BADF);
    EXPECT_EQ(machine::floppy_open(f, "AUTOEXEC.BAT"), -dos::ERR_NOENT);
    EXPECT_EQ(machine::floppy_create(f, "NOWHERE.TXT"), -dos::ERR_NOENT);
    // With no root to put before it, the bare name would be a path relative to the process's
    // working folder, so that is where a stray file would show up.
    EXPECT_FALSE(std::filesystem::exists("NOWHERE.TXT"));
}

// The root is held whole, however long; one the host cannot open makes no file.
TEST(FloppyHandles, ARootPathTheHostCannotOpenCreatesNothing) {
    machine::Floppy f{};
    // The last part alone is 5000 characters, longer than common host file systems allow for one
    // name. Attaching still succeeds and gives the path back uncut; the failure comes only when a
    // file is created.
    const std::string root = "/tmp/" + std::string(5000, 'x');
    ASSERT_TRUE(machine::floppy_attach(f, root));
    EXPECT_EQ(machine::floppy_root(f), std::filesystem::path(root));
    EXPECT_LT(machine::floppy_create(f, "NOWHERE.TXT"), 0);
    // This is where the file would land if the overlong last part were dropped from the root.
    EXPECT_FALSE(std::filesystem::exists("/tmp/NOWHERE.TXT"));
}

TEST(FloppyHandles, AFileOpenedForReadingCannotBeWritten) {
    TestMachine m;
    m.put_file("A.TXT", "abc");
    int handle = machine::floppy_open(m.pc().floppy, "A.TXT");
    ASSERT_GE(handle, 0);
    // The open above names no mode, and the refusal shows that the default is reading only.
    // Writing through a handle from floppy_open needs OpenMode::read_write, as the last test in
    // this file uses.
    EXPECT_EQ(machine::floppy_write(m.pc().floppy, handle, "x", 1), -dos::ERR_ACCES);
    machine::floppy_close(m.pc().floppy, handle);
    EXPECT_EQ(m.file("A.TXT"), "abc");
}

TEST(FloppyFaults, AWriteProtectedDiskRefusesEveryChangeButReads) {
    TestMachine m;
    machine::Floppy& f = m.pc().floppy;
    m.put_file("A.TXT", "abc");
    // Created before the protection is set, so that the write below has a valid, writable handle
    // and can be refused only because of the disk.
    int open_before = machine::floppy_create(f, "B.TXT");
    ASSERT_GE(open_before, 0);
    f.faults.write_protect = true;
    // An existing file and a new one are both tried: the first must not be emptied, the second
    // must not appear. The checks on A.TXT and C.TXT further down confirm it.
    EXPECT_EQ(machine::floppy_create(f, "A.TXT"), machine::kWriteProtectResult);
    EXPECT_EQ(machine::floppy_create(f, "C.TXT"), machine::kWriteProtectResult);
    EXPECT_EQ(machine::floppy_write(f, open_before, "x", 1), machine::kWriteProtectResult);
    EXPECT_EQ(machine::floppy_remove(f, "A.TXT"), machine::kWriteProtectResult);
    // Finding no file writes nothing: no critical error.
    EXPECT_EQ(machine::floppy_remove(f, "MISSING.TXT"), -dos::ERR_NOENT);
    machine::floppy_close(f, open_before);
    int handle = machine::floppy_open(f, "A.TXT");
    ASSERT_GE(handle, 0);
    char buffer[4] = {};
    EXPECT_EQ(machine::floppy_read(f, handle, buffer, 4), 3);
    machine::floppy_close(f, handle);
    EXPECT_EQ(m.file("A.TXT"), "abc");
    EXPECT_FALSE(m.has_file("C.TXT"));
    // The program, its critical-error handler failing the call, sees the DOS error text.
    dos::own_interruptions();
    EXPECT_EQ(dos::creat("A.TXT", dos::MODE_TEXT), -1);
    // The empty prefix still leaves the colon, so the expected text starts with ": ".
    dos::perror("");
    EXPECT_EQ(err_text(m), ": Permission denied\r\n");
}

TEST(FloppyFaults, AFullDiskTakesWhatFitsThenNothing) {
    TestMachine m;
    machine::Floppy& f = m.pc().floppy;
    // The limit counts bytes, not writes. After "abc" one byte is left, so "def" is taken as far
    // as its "d" and returns 1, and "g" returns 0. A full disk thus shows as a short count, not as
    // a negative result.
    f.faults.disk_full_after = 4;
    int handle = machine::floppy_create(f, "A.TXT");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(machine::floppy_write(f, handle, "abc", 3), 3);
    EXPECT_EQ(machine::floppy_write(f, handle, "def", 3), 1);
    EXPECT_EQ(machine::floppy_write(f, handle, "g", 1), 0);
    machine::floppy_close(f, handle);
    EXPECT_EQ(m.file("A.TXT"), "abcd");
    // Through the program's file services a short write is an error, at the
    // latest when the file is closed and its buffer goes to the disk.
    int fd = dos::creat("B.TXT", dos::MODE_BINARY);
    ASSERT_GE(fd, 0);
    // The byte only reaches the buffer, so the write reports success; the full disk is met when
    // close flushes it.
    EXPECT_EQ(dos::write(fd, "x", 1), 1);
    EXPECT_EQ(dos::close(fd), -1);
    dos::perror("");
    EXPECT_EQ(err_text(m), ": No space left on device\r\n");
}

// Runs one operation of each kind on A.TXT and gives which failed.
std::string FailingOps(machine::Floppy& f) {
    std::string failed;
    auto note = [&failed](const char* op, bool ok) {
        if (!ok) failed += std::string(failed.empty() ? "" : " ") + op;
    };
    // Nothing returns early. When the create or the open fails, its negative handle is passed on
    // to the calls after it, which fail too and are noted. A round thus always makes the same
    // calls: two closes and one of each other kind.
    int w = machine::floppy_create(f, "A.TXT");
    note("create", w >= 0);
    note("write", machine::floppy_write(f, w, "ab", 2) == 2);
    note("close", machine::floppy_close(f, w) == 0);
    int r = machine::floppy_open(f, "A.TXT");
    note("open", r >= 0);
    char buffer[2];
    // Two full bytes are required, so a file left empty by a failed write counts as a failed read
    // even though reading it is no error in itself.
    note("read", machine::floppy_read(f, r, buffer, 2) == 2);
    note("close", machine::floppy_close(f, r) == 0);
    note("remove", machine::floppy_remove(f, "A.TXT") == 0);
    return failed;
}

TEST(FloppyFaults, OnlyTheNthOperationOfItsKindFails) {
    struct Case {
        FileOp op;
        int nth;
        const char* first_round;
        const char* second_round;
    };
    // The count runs on across rounds. The second close is the reader's in round one, and the
    // third is the writer's in round two. The second write falls in round two, where the file
    // exists but is empty, so the read fails with it.
    const Case cases[] = {
        // What follows a failed operation fails with it: nothing was created or written.
        {FileOp::create, 1, "create write close open read close remove", ""},
        {FileOp::write, 2, "", "write read"},
        {FileOp::close, 2, "close", ""},
        {FileOp::close, 3, "", "close"},
        {FileOp::open, 1, "open read close", ""},
        {FileOp::read, 2, "", "read"},
        {FileOp::remove, 1, "remove", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + ":" + std::to_string(c.nth));
        TestMachine m;
        m.pc().floppy.faults.fail_op = c.op;
        m.pc().floppy.faults.fail_nth = c.nth;
        EXPECT_EQ(FailingOps(m.pc().floppy), c.first_round);
        EXPECT_EQ(FailingOps(m.pc().floppy), c.second_round);
        // The third round must be free of failures: the fault hits the Nth operation alone, not
        // that one and those after it.
        EXPECT_EQ(FailingOps(m.pc().floppy), "");
    }
}

TEST(FaultOption, ParsesEachFaultAndExplainsABadOne) {
    std::string error;
    auto wp = machine::parse_floppy_fault("write-protect", &error);
    ASSERT_TRUE(wp);
    EXPECT_TRUE(wp->write_protect);
    // No limit is -1, because 0 is a valid setting for a disk that is full from the start, as
    // parsed below.
    EXPECT_EQ(wp->disk_full_after, -1);
    EXPECT_FALSE(wp->fail_op);

    auto full = machine::parse_floppy_fault("disk-full=1440000", &error);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->disk_full_after, 1440000);
    EXPECT_FALSE(full->write_protect);
    EXPECT_EQ(machine::parse_floppy_fault("disk-full=0", &error)->disk_full_after, 0);

    const std::pair<const char*, FileOp> ops[] = {{"open", FileOp::open},   {"create", FileOp::create},
                                                  {"read", FileOp::read},   {"write", FileOp::write},
                                                  {"close", FileOp::close}, {"remove", FileOp::remove}};
    // fail= and critical= share the form OP:N but fill separate pairs of fields. Each pass also
    // checks that the other kind's operation stays unset, so one option never switches on both.
    for (const auto& [name, op] : ops) {
        auto fail = machine::parse_floppy_fault(std::string("fail=") + name + ":3", &error);
        ASSERT_TRUE(fail) << name;
        EXPECT_EQ(fail->fail_op, op);
        EXPECT_EQ(fail->fail_nth, 3);
        EXPECT_FALSE(fail->critical_op);
        auto critical = machine::parse_floppy_fault(std::string("critical=") + name + ":2", &error);
        ASSERT_TRUE(critical) << name;
        EXPECT_EQ(critical->critical_op, op);
        EXPECT_EQ(critical->critical_nth, 2);
        EXPECT_FALSE(critical->fail_op);
    }

    // Most of these are near misses of valid options. Words are matched in their exact case,
    // numbers take no sign, blank or unit suffix, a count starts at 1, and a number too large is
    // refused rather than wrapped or clamped.
    for (const char* bad : {"",
                            "write-protected",
                            "WRITE-PROTECT",
                            "disk-full",
                            "disk-full=",
                            "disk-full=-1",
                            "disk-full=12k",
                            "disk-full= 5",
                            "disk-full=99999999999999999999",
                            "fail=write",
                            "fail=write:",
                            "fail=seek:1",
                            "fail=WRITE:1",
                            "fail=:1",
                            "fail=write:0",
                            "fail=write:-2",
                            "fail=write:x",
                            "fail=write:3:4",
                            "fail=write:99999999999",
                            "critical",
                            "critical=write",
                            "critical=seek:1",
                            "critical=write:0",
                            "CRITICAL=write:1"}) {
        // Cleared on each pass, so a message left by the previous value cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(machine::parse_floppy_fault(bad, &error)) << bad;
        EXPECT_THAT(error, HasSubstr(std::string("'") + bad + "'"));
    }
    machine::parse_floppy_fault("fail=seek:1", &error);
    EXPECT_EQ(
        error,
        "bad value 'fail=seek:1': the operation must be one of open, create, read, write, close, remove, rename, any");
    // A missing count is explained differently from an unknown operation: this message shows the
    // expected form, the one above lists the operations.
    machine::parse_floppy_fault("critical=read", &error);
    EXPECT_EQ(error, "bad value 'critical=read': critical=OP:N needs an operation and a count, as in critical=write:3");
}

// A critical fault hits its operation once: done again, it goes through.
TEST(FloppyFaults, ACriticalFaultIsAHardwareErrorOnceThenTheOperationWorks) {
    TestMachine m;
    machine::Floppy& f = m.pc().floppy;
    f.faults.critical_op = FileOp::create;
    f.faults.critical_nth = 1;
    int first = machine::floppy_create(f, "A.TXT");
    // The negative result carries the hardware error's code, which critical_code_of gets back out.
    // Callers have to ask is_critical_result first, because ordinary DOS errors are negative as
    // well; the -31 at the end is one that must not be mistaken for a critical one.
    EXPECT_TRUE(machine::is_critical_result(first));
    EXPECT_EQ(machine::critical_code_of(first), machine::kGeneralFailureError);
    EXPECT_FALSE(m.has_file("A.TXT"));
    // The same call is the second create, past the count of 1, so it succeeds with the fault
    // settings left as they were.
    EXPECT_GE(machine::floppy_create(f, "A.TXT"), 0);
    EXPECT_TRUE(m.has_file("A.TXT"));
    EXPECT_FALSE(machine::is_critical_result(-31));
}

}  // namespace

namespace {

// DOS ends a file where it stands at a write of no bytes; a write-protected
// disk refuses that as any write.
TEST(FloppyFiles, AWriteOfNoBytesEndsTheFileWhereItStands) {
    TestMachine m;
    machine::Floppy& f = m.pc().floppy;
    m.put_file("A.LOG", "kept\r\ncut off");
    // The mode is given because a handle opened with the default could not write at all.
    int handle = machine::floppy_open(f, "A.LOG", machine::OpenMode::read_write);
    ASSERT_GE(handle, 0);
    // "kept\r\n" is six bytes long, so offset 6 is just where "cut off" begins.
    EXPECT_EQ(machine::floppy_seek(f, handle, 6, 0), 6);
    EXPECT_EQ(machine::floppy_write(f, handle, "", 0), 0);
    // Seeking 0 bytes from the end returns the file's length, which shows the cut before the file
    // is closed.
    EXPECT_EQ(machine::floppy_seek(f, handle, 0, 2), 6);
    f.faults.write_protect = true;
    // Moving to 2 makes the refusal visible: had the empty write gone through, the file would end
    // as "ke" instead of keeping its six bytes.
    EXPECT_EQ(machine::floppy_seek(f, handle, 2, 0), 2);
    EXPECT_EQ(machine::floppy_write(f, handle, "", 0), machine::kWriteProtectResult);
    f.faults.write_protect = false;
    machine::floppy_close(f, handle);
    EXPECT_EQ(m.file("A.LOG"), "kept\r\n");
}

}  // namespace
