// SPDX-License-Identifier: MIT
// The BIOS services as the trace tells them, called as a CPU calls them:
// through the PC's one interrupt entry, with the trace on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "bios/services.h"
#include "dos/interrupts.h"
#include "pc/boot.h"
#include "support.h"

namespace {

using machine::pair;
using machine::Registers;
using testing_support::TestMachine;

// BIOS services are called through the PC's interrupt entry while a trace is written to a
// temporary file, and the file's text is then compared with what the calls should have said. The
// fixture's power_on comes first in each test, as it starts both the machine and the trace; call
// then issues interrupts, and lines flushes and reads the file back. The clock is virtual, so the
// times in the expected text are exact.
machine::TrueTime noon() {
    return machine::TrueTime{std::chrono::sys_days{std::chrono::year{1999} / 6 / 1}} + std::chrono::hours{12};
}

class BiosTrace : public ::testing::Test {
protected:
    // path_ starts as a template beside the floppy's directory, and mkstemp replaces the X's in
    // place, so the same buffer later names the file to read and to delete.
    void power_on(const char* profile) {
        machine::power_on(tm.pc(), *machine::find_profile(profile), noon(), machine::Speed::virtual_time);
        std::snprintf(path_, sizeof path_, "%s", (tm.floppy_dir().parent_path() / "bios-trace-XXXXXX").c_str());
        fd_ = mkstemp(path_);
        ASSERT_GE(fd_, 0);
        machine::trace_start(tm.pc(), fd_, "test");
    }
    // Removes the trace file even after a failed check; a test that never opened one leaves fd_ at
    // -1 and nothing is touched.
    ~BiosTrace() override {
        if (fd_ >= 0) {
            ::close(fd_);
            std::remove(path_);
        }
    }
    Registers call(std::uint8_t vector, std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
        Registers r;
        r.ax = ax;
        r.cx = cx;
        r.dx = dx;
        machine::interrupt(tm.pc(), vector, r);
        return r;
    }
    // The lines after the heading and the power-on line, without their stamps.
    std::vector<std::string> lines() {
        // Without the flush, lines still held by the trace could be absent from the file.
        machine::trace_flush(tm.pc());
        std::ifstream in(path_);
        std::vector<std::string> said;
        std::string line;
        for (int skip = 0; skip < 2 && std::getline(in, line); ++skip) {}
        while (std::getline(in, line)) said.push_back(line.substr(line.find(" s  ") + 28));
        return said;
    }

    TestMachine tm;

private:
    char path_[4096] = {};
    int fd_ = -1;
};

TEST_F(BiosTrace, ClockCallsAreNamedAndWritesShowWhatChanged) {
    power_on("y2k-ready");
    call(0x1A, 0x0200);
    call(0x1A, 0x0400);
    // Registers that keep their value are left out of the trace: year 0x99 and century 0x19 are
    // already there, so just weekday, day and month are listed.
    call(0x1A, 0x0500, 0x1999, 0x1231);
    call(0x1A, 0x0300, 0x2359, 0x5900);
    // The identical call finds the same values because virtual time has not moved, which gives the
    // "nothing changed" line.
    call(0x1A, 0x0300, 0x2359, 0x5900);
    call(0x1A, 0x0000);  // a function this BIOS does not answer says nothing
    call(0x10, 0x0E41);  // nor does the video
    EXPECT_EQ(
        lines(),
        (std::vector<std::string>{
            "BIOS time read 12:00:00",
            "BIOS date read 1999-06-01",
            "BIOS set chip date: 0x06 (day of week) 0x03 -> 0x06, 0x07 (day) 0x01 -> 0x31, 0x08 (month) 0x06 -> 0x12",
            "BIOS set chip time: 0x00 (seconds) 0x00 -> 0x59, 0x02 (minutes) 0x00 -> 0x59, 0x04 (hours) 0x12 -> 0x23",
            "BIOS set chip time: nothing changed",
        }));
}

TEST_F(BiosTrace, DateTheBiosRefusesIsSaidSo) {
    power_on("bios-set-no-2000");
    call(0x1A, 0x0500, 0x2000, 0x0101);
    call(0x1A, 0x0500, 0x1999, 0x1231);
    std::vector<std::string> said = lines();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0], "BIOS set chip date: refused");
    EXPECT_EQ(said[1].substr(0, 20), "BIOS set chip date: ");
    EXPECT_NE(said[1], said[0]);
}

TEST_F(BiosTrace, NoChipIsSaidSo) {
    power_on("no-rtc");
    call(0x1A, 0x0200);
    call(0x1A, 0x0400);
    call(0x1A, 0x0300, 0x2359, 0x5900);
    EXPECT_EQ(lines(), (std::vector<std::string>{"BIOS time read no clock", "BIOS date read no clock",
                                                 "BIOS set chip time: refused"}));
}

TEST_F(BiosTrace, KeyReadIsDeliveredAndKeyReadyIsNot) {
    power_on("y2k-ready");
    tm.type("a");
    // Moves the typed key into the keyboard buffer; until then the BIOS has nothing to return.
    machine::typist_feed(tm.pc().keyboard, machine::now(tm.pc().clock));
    // Function 01h looks at the key and leaves it in the buffer; 10h then takes it out. The single
    // trace line belongs to the second call.
    EXPECT_EQ(call(0x16, 0x0100).al(), 'a');
    EXPECT_EQ(call(0x16, 0x1000).al(), 'a');
    std::vector<std::string> said = lines();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said.front(), "key delivered: a");
}

}  // namespace
