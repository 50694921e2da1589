// SPDX-License-Identifier: MIT
// INT 21h as a table of registers in and registers out, on a powered-on PC
// with a floppy, as a program would call it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "dos/guest.h"
#include "dos/int21.h"
#include "dos/interrupts.h"
#include "pc/boot.h"
#include "support.h"

namespace {

using machine::pair;
using machine::Registers;
using testing_support::TestMachine;

// Calls the INT 21h handler with chosen registers and checks the registers, floppy files and
// recorded output that come back. Each Dos object owns a whole machine, so clock, files, open
// handles and armed faults live as long as that object and do not pass to the next. Its helpers
// share segment kData: paths go in at 0x100, bytes to write at 0x400, and reads are aimed at
// 0x800, where guest() collects them. Within one object the calls build on each other, so their
// order matters.
constexpr std::uint16_t kData = 0x2000;

class Dos {
public:
    Dos() {
        using namespace std::chrono;
        // Every machine starts at noon on 1 June 1999. Under virtual time a test moves the clock
        // itself, as the midnight case does with machine::advance.
        machine::power_on(tm.pc(), *machine::find_profile("y2k-ready"),
                          machine::TrueTime{sys_days{year{1999} / 6 / 1}} + hours{12}, machine::Speed::virtual_time);
        testing_support::post(tm.pc());
    }
    // Runs one call and returns the register set the handler changed. DS is always kData, so a DX
    // that points at memory is an offset into that segment.
    Registers call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
        Registers r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        r.ds = kData;
        machine::dos_int21(tm.pc(), r);
        return r;
    }
    // A call taking a path at DS:DX.
    Registers with_path(std::uint16_t ax, const std::string& path, std::uint16_t cx = 0) {
        // The extra byte is the terminating NUL that DOS needs to find the path's end. Beyond
        // 0x300 bytes in all, a path would run into the write buffer at 0x400.
        machine::guest_write(tm.pc(), kData, 0x100, path.c_str(), path.size() + 1);
        return call(ax, 0, cx, 0x100);
    }
    // The bytes go in without a terminator, since CX alone tells DOS how many to take. AX in the
    // result is the number written.
    Registers write(std::uint16_t handle, const std::string& bytes) {
        machine::guest_write(tm.pc(), kData, 0x400, bytes.data(), bytes.size());
        return call(0x4000, handle, static_cast<std::uint16_t>(bytes.size()), 0x400);
    }
    // Ask for no more than the last read returned: bytes past that are whatever the buffer held
    // before.
    std::string guest(std::size_t count) {
        std::string out(count, '\0');
        machine::guest_read(tm.pc(), kData, 0x800, out.data(), count);
        return out;
    }
    TestMachine tm;
};

TEST(Int21, DatesAndTimesAreSetOrRefusedAndReadBack) {
    struct Case {
        std::uint16_t ax, cx, dx;
        std::uint8_t al;  // 0 taken, FFh refused
        // Set at 23:59:58 with 5 s passed unread: the date's midnight is due
        // and goes before the new date, not after it.
        bool midnight_pending = false;
    };
    // Dates carry the year in CX, month in DH and day in DL: 0x021D is 29 February, taken for 2000
    // and refused for 1999. Times carry hour and minute in CX, second and hundredth in DX: 0x173B
    // with 0x3B63 is 23:59:59.99, and the refused rows each put one field a single step too high,
    // such as hour 24 or hundredth 100.
    const Case cases[] = {
        {0x2B00, 2000, 0x021D, 0x00},       {0x2B00, 1980, 0x0101, 0x00},   {0x2B00, 2099, 0x0C1F, 0x00},
        {0x2B00, 1979, 0x0C1F, 0xFF},       {0x2B00, 2100, 0x0101, 0xFF},   {0x2B00, 1999, 0x021D, 0xFF},
        {0x2B00, 2000, 0x041F, 0xFF},       {0x2B00, 2000, 0x0D01, 0xFF},   {0x2B00, 2000, 0x0001, 0xFF},
        {0x2B00, 2000, 0x0100, 0xFF},       {0x2D00, 0x173B, 0x3B63, 0x00}, {0x2D00, 0x1800, 0x0000, 0xFF},
        {0x2D00, 0x0C3C, 0x0000, 0xFF},     {0x2D00, 0x0C00, 0x3C00, 0xFF}, {0x2D00, 0x0C00, 0x0064, 0xFF},
        {0x2B00, 2000, 0x021C, 0x00, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << c.ax << " " << c.cx << " " << c.dx << " " << c.midnight_pending);
        Dos dos;
        if (c.midnight_pending) {
            ASSERT_EQ(dos.call(0x2D00, 0, 0x173B, 0x3A00).al(), 0);
            // The clock passes to 00:00:03 with no date call in between. Were that midnight
            // counted after the new date, 28 February 2000 would read back as the 29th.
            machine::advance(dos.tm.pc().clock, std::chrono::seconds(5));
        }
        Registers r = dos.call(c.ax, 0, c.cx, c.dx);
        EXPECT_EQ(r.al(), c.al);
        if (c.al != 0) continue;
        // Each get function is numbered one below its set function.
        Registers back = dos.call(c.ax == 0x2B00 ? 0x2A00 : 0x2C00);
        if (c.ax == 0x2B00) {
            EXPECT_EQ(back.cx, c.cx);
            EXPECT_EQ(back.dx, c.dx);
        } else {
            EXPECT_EQ(back.cx, c.cx);
            // The literal fits the only accepted time in the table, 59 seconds; another accepted
            // time needs its own value here. Hundredths are not compared.
            EXPECT_EQ(back.dh(), 0x3B);
        }
    }
    Dos dos;
    dos.call(0x2B00, 0, 2000, 0x021D);
    EXPECT_EQ(dos.call(0x2A00).al(), 2) << "29 February 2000 was a Tuesday";
    Registers chip;
    // INT 1Ah function 04h returns the chip's date in BCD, so the day DOS takes as 0x1D reads 0x29
    // here.
    chip.ax = pair(0x04, 0);
    machine::interrupt(dos.tm.pc(), 0x1A, chip);
    EXPECT_EQ(chip.cx, 0x2000) << "DOS sets the chip through the BIOS";
    EXPECT_EQ(chip.dx, 0x0229);
}

TEST(Int21, FilesOnTheFloppyFromCreateToDelete) {
    Dos dos;
    Registers created = dos.with_path(0x3C00, "A:\\T.TXT");
    ASSERT_FALSE(created.carry);
    std::uint16_t handle = created.ax;
    EXPECT_GE(handle, machine::kFirstFileHandle);
    EXPECT_EQ(dos.call(0x4400, handle).dx & 0x80, 0) << "a file, not a device";
    EXPECT_EQ(dos.write(handle, "hello").ax, 5);
    EXPECT_FALSE(dos.call(0x3E00, handle).carry);
    EXPECT_EQ(dos.tm.file("T.TXT"), "hello");

    // Lower case and no drive letter must still reach the file created as A:\T.TXT.
    Registers opened = dos.with_path(0x3D00, "t.txt");
    ASSERT_FALSE(opened.carry);
    // Seeking zero bytes from the end returns the file's length.
    Registers seek = dos.call(0x4202, opened.ax, 0, 0);
    EXPECT_EQ(seek.ax, 5);
    // Offset 1 from the start skips the "h", so the read of 10 below finds only four bytes.
    dos.call(0x4200, opened.ax, 0, 1);
    Registers read = dos.call(0x3F00, opened.ax, 10, 0x800);
    EXPECT_EQ(read.ax, 4);
    EXPECT_EQ(dos.guest(4), "ello");
    EXPECT_EQ(dos.call(0x3F00, opened.ax, 10, 0x800).ax, 0) << "end of file";
    EXPECT_FALSE(dos.call(0x3E00, opened.ax).carry);
    EXPECT_FALSE(dos.with_path(0x4100, "A:T.TXT").carry);
    EXPECT_FALSE(dos.tm.has_file("T.TXT"));
}

TEST(Int21, FailuresSetCarryWithTheDosErrorCode) {
    struct Case {
        const char* what;
        std::function<Registers(Dos&)> call;
        std::uint16_t error;
    };
    const Case cases[] = {
        {"open a missing file", [](Dos& d) { return d.with_path(0x3D00, "NONE.TXT"); }, 2},
        {"delete a missing file", [](Dos& d) { return d.with_path(0x4100, "NONE.TXT"); }, 2},
        {"open outside A:", [](Dos& d) { return d.with_path(0x3D00, "C:\\AUTOEXEC.BAT"); }, 2},
        {"exec a missing program", [](Dos& d) { return d.with_path(0x4B00, "RESET.COM"); }, 2},
        {"close a handle never opened", [](Dos& d) { return d.call(0x3E00, 9); }, 6},
        {"read a handle never opened", [](Dos& d) { return d.call(0x3F00, 12, 1, 0x800); }, 6},
        {"open with an unknown access code", [](Dos& d) { return d.with_path(0x3D07, "X.TXT"); }, 12},
        {"open with access code 3, one past read-write",
         [](Dos& d) {
             // The file has to exist here, so that error 12 can only come from the access code and
             // not from a missing file.
             d.tm.put_file("X.TXT", "x");
             return d.with_path(0x3D03, "X.TXT");
         },
         12},
        {"a function DOS does not have", [](Dos& d) { return d.call(0xEE00); }, 1},
        {"a path without its end", [](Dos& d) { return d.with_path(0x3D00, std::string(200, 'A')); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dos dos;
        Registers r = c.call(dos);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, c.error);
    }
}

TEST(Int21, EachInjectedFloppyFaultGivesCarryAndItsCode) {
    using machine::FileOp;
    struct Case {
        FileOp op;
        std::uint16_t ax;
    };
    const Case cases[] = {{FileOp::open, 0x3D00},  {FileOp::create, 0x3C00}, {FileOp::read, 0x3F00},
                          {FileOp::write, 0x4000}, {FileOp::close, 0x3E00},  {FileOp::remove, 0x4100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        Dos dos;
        dos.tm.put_file("F.TXT", "data");
        // Opened before the fault is armed, and for reading and writing, so that the read, write
        // and close rows have a good handle.
        Registers opened = dos.with_path(0x3D02, "F.TXT");
        ASSERT_FALSE(opened.carry);
        dos.tm.pc().floppy.faults.fail_op = c.op;
        // Counts from the operations already done: if setup made one open, the second is the one
        // to fail.
        dos.tm.pc().floppy.faults.fail_nth = dos.tm.pc().floppy.faults.op_counts[static_cast<std::size_t>(c.op)] + 1;
        // Open, create and remove name the file by path; the others use the handle.
        Registers r = c.op == FileOp::open || c.op == FileOp::create || c.op == FileOp::remove
                          ? dos.with_path(c.ax, "F.TXT")
                          : dos.call(c.ax, opened.ax, 1, 0x800);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 31) << "general failure";
    }

    // A write-protected disk is a critical error: with no handler of the
    // program's, DOS asks on the screen, and F fails the call with 53h.
    Dos protect;
    protect.tm.put_file("F.TXT", "data");
    protect.tm.pc().floppy.faults.write_protect = true;
    // One F for each of the three calls below.
    protect.tm.type("f,f,f");
    EXPECT_EQ(protect.with_path(0x3C00, "N.TXT").ax, 0x53);
    EXPECT_EQ(protect.with_path(0x4100, "F.TXT").ax, 0x53);
    EXPECT_EQ(protect.with_path(0x3D01, "F.TXT").ax, 0x53);
    EXPECT_FALSE(protect.tm.has_file("N.TXT"));

    Dos full;
    full.tm.pc().floppy.faults.disk_full_after = 3;
    Registers handle = full.with_path(0x3C00, "N.TXT");
    Registers written = full.write(handle.ax, "hello");
    EXPECT_FALSE(written.carry) << "a full disk takes what fits, as DOS does";
    // Carry stays clear, so a short count, 3 of 5, is the program's only sign of the full disk.
    EXPECT_EQ(written.ax, 3);
}

TEST(Int21, StandardOutputIsRecordedAndKeysComeAsDosGivesThem) {
    Dos dos;
    EXPECT_EQ(dos.call(0x4400, 1).dx, 0x80C0) << "redirected: not the console";
    dos.write(1, "to stdout\n");
    dos.write(2, "to stderr");
    EXPECT_EQ(std::string(dos.tm.pc().out.text.data(), dos.tm.pc().out.length), "to stdout\n");
    EXPECT_EQ(std::string(dos.tm.pc().err.text.data(), dos.tm.pc().err.length), "to stderr");

    dos.tm.type("up,a");
    // A key without a character takes two calls: first 0, then its scan code, 0x48 for up. Only
    // then does the "a" come.
    EXPECT_EQ(dos.call(0x0700).al(), 0);
    EXPECT_EQ(dos.call(0x0700).al(), 0x48);
    EXPECT_EQ(dos.call(0x0800).al(), 'a');

    machine::guest_write(dos.tm.pc(), kData, 0x100, "Hi$there", 8);
    dos.call(0x0900, 0, 0, 0x100);
    // The blank in the third column shows that output stopped at the "$" and did not print it.
    EXPECT_EQ(dos.tm.dos_row(1).substr(0, 3), "Hi ");
}

}  // namespace
