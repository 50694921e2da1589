// SPDX-License-Identifier: MIT
// The floppy as a sandbox: only its regular files are DOS files, a create
// makes a new directory entry instead of writing through a link, nothing
// else in the directory is ever opened (a FIFO would hang the PC), and a
// rename never lands on a name that is taken.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "dos/command.h"
#include "dos/floppy.h"
#include "host_file.h"
#include "text/floppy_fault.h"
#include "platform/raw.h"
#include "support.h"

namespace {

using testing_support::slurp;
using testing_support::TestMachine;

TEST(FloppySandbox, AFifoIsNoFileAndIsNeverOpened) {
    TestMachine m;
    machine::Floppy& f = m.pc().floppy;
    ASSERT_EQ(::mkfifo((m.floppy_dir() / "AUTOEXEC.BAK").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((m.floppy_dir() / "autoexec.bat").c_str(), 0644), 0);
    EXPECT_EQ(machine::floppy_open(f, "A:\\AUTOEXEC.BAK"), -dos::ERR_NOENT);
    EXPECT_FALSE(machine::floppy_exists(f, "AUTOEXEC.BAT"));
    EXPECT_FALSE(machine::floppy_peek(f, "AUTOEXEC.BAT", 0, 16));
    // Its name stays taken by something that is not the PC's to replace.
    EXPECT_EQ(machine::floppy_create(f, "A:\\AUTOEXEC.BAK"), -dos::ERR_ACCES);
    EXPECT_TRUE(std::filesystem::is_fifo(m.floppy_dir() / "AUTOEXEC.BAK"));
    // The interpreter finds no boot file rather than waiting on the FIFO.
    machine::Session s;
    machine::run_boot_file(m.pc(), s);
    EXPECT_TRUE(s.runs.empty());
}

TEST(FloppySandbox, AHardLinkIsReadButNeverWrittenThrough) {
    TestMachine m;
    machine::Floppy& f = m.pc().floppy;
    std::filesystem::path outside = m.floppy_dir().string() + "-outside.txt";
    std::ofstream(outside) << "outside";
    ASSERT_EQ(::link(outside.c_str(), (m.floppy_dir() / "AUTOEXEC.BAK").c_str()), 0);

    int handle = machine::floppy_open(f, "AUTOEXEC.BAK");
    ASSERT_GE(handle, 0);
    char bytes[16] = {};
    EXPECT_EQ(machine::floppy_read(f, handle, bytes, sizeof bytes), 7);
    machine::floppy_close(f, handle);
    for (machine::OpenMode mode : {machine::OpenMode::write, machine::OpenMode::read_write})
        EXPECT_EQ(machine::floppy_open(f, "AUTOEXEC.BAK", mode), -dos::ERR_ACCES);

    // A create replaces the directory entry: the file outside keeps its text.
    handle = machine::floppy_create(f, "A:\\AUTOEXEC.BAK");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(machine::floppy_write(f, handle, "backup", 6), 6);
    machine::floppy_close(f, handle);
    EXPECT_EQ(slurp(outside), "outside");
    EXPECT_EQ(m.file("AUTOEXEC.BAK"), "backup");
    struct stat st {};
    ASSERT_EQ(::stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    // Removing takes the name away, never the file behind another name.
    ASSERT_EQ(::link(outside.c_str(), (m.floppy_dir() / "OLDTIME.DAT").c_str()), 0);
    EXPECT_EQ(machine::floppy_remove(f, "OLDTIME.DAT"), 0);
    EXPECT_EQ(slurp(outside), "outside");
    std::filesystem::remove(outside);
}

TEST(FloppySandbox, ARenameNeedsAFreeNameAsOnDos) {
    TestMachine m;
    machine::Floppy& f = m.pc().floppy;
    m.put_file("autoexec.$$$", "new");
    m.put_file("AUTOEXEC.BAT", "old");
    ASSERT_EQ(::mkfifo((m.floppy_dir() / "FIFO.BAT").c_str(), 0644), 0);
    EXPECT_EQ(machine::floppy_rename(f, "A:\\AUTOEXEC.$$$", "A:\\AUTOEXEC.BAT"), -dos::ERR_ACCES);
    EXPECT_EQ(machine::floppy_rename(f, "A:\\AUTOEXEC.$$$", "A:\\FIFO.BAT"), -dos::ERR_ACCES);
    EXPECT_EQ(machine::floppy_rename(f, "A:\\AUTOEXEC.$$$", "A:\\SUB\\X.BAT"), -dos::ERR_ACCES);
    EXPECT_EQ(machine::floppy_rename(f, "A:\\MISSING.BAT", "A:\\OTHER.BAT"), -dos::ERR_NOENT);
    EXPECT_EQ(machine::floppy_remove(f, "A:\\AUTOEXEC.BAT"), 0);
    EXPECT_EQ(machine::floppy_rename(f, "A:\\AUTOEXEC.$$$", "a:\\autoexec.bat"), 0);
    EXPECT_EQ(m.file("AUTOEXEC.BAT"), "new");
    EXPECT_FALSE(m.has_file("autoexec.$$$"));
    EXPECT_TRUE(std::filesystem::is_fifo(m.floppy_dir() / "FIFO.BAT"));
    EXPECT_EQ(f.faults.op_counts[static_cast<std::size_t>(machine::FileOp::rename)], 5);

    f.faults.write_protect = true;
    EXPECT_EQ(machine::floppy_rename(f, "AUTOEXEC.BAT", "OTHER.BAT"), machine::kWriteProtectResult);
    f.faults = {};
    f.faults.fail_op = machine::FileOp::rename;
    f.faults.fail_nth = 1;
    EXPECT_EQ(machine::floppy_rename(f, "AUTOEXEC.BAT", "OTHER.BAT"), -dos::ERR_GENERAL);
    EXPECT_TRUE(m.has_file("AUTOEXEC.BAT"));
}

}  // namespace

namespace {

// fail=any:N: the Nth operation, whatever its kind, as the sweep takes them in turn.
TEST(FloppyFaultAny, TheNthOperationOfAnyKindFails) {
    for (int nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE(nth);
        TestMachine m;
        std::string error;
        auto faults = machine::parse_floppy_fault("fail=any:" + std::to_string(nth), &error);
        ASSERT_TRUE(faults) << error;
        machine::Floppy& f = m.pc().floppy;
        f.faults = *faults;
        int handle = machine::floppy_create(f, "A.TXT");
        int wrote = handle >= 0 ? machine::floppy_write(f, handle, "ab", 2) : -1;
        int closed = handle >= 0 ? machine::floppy_close(f, handle) : -1;
        EXPECT_EQ(handle < 0, nth == 1);
        if (nth > 1) {
            EXPECT_EQ(wrote < 0, nth == 2);
            EXPECT_EQ(closed < 0, nth == 3);
        }
        EXPECT_EQ(f.faults.operations, nth == 1 ? 1 : 3);
    }
}

}  // namespace
