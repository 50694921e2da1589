// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>

#include "hw/bus.h"
#include "hw/costs.h"
#include "hw/rtc.h"
#include "probe/cmosdate.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;
using machine::ChipKind;
using testing_support::TestMachine;
namespace cmos = machine::cmos;

// Checks how the simulated clock chip carries time through the calendar, when it ticks, what its
// status bits say and which field values it calls a valid date. Each test builds a Chip, which
// powers the chip on at a true time made by `at`, moves the machine clock on, and reads the result
// back. Reads through the I/O ports use up machine time and give raw BCD bytes; stamp() asks
// rtc_read_datetime directly and gives plain numbers. The chip ticks at whole seconds of true
// time, so the fraction in the start time fixes its first tick: started at .4 s, it ticks after
// 600 ms.
machine::TrueTime at(int y, unsigned mo, unsigned d, int h, int mi, int s, std::chrono::microseconds us = 0us) {
    return std::chrono::sys_days{std::chrono::year{y} / mo / d} + std::chrono::hours{h} + std::chrono::minutes{mi} +
           std::chrono::seconds{s} + us;
}

// The century stands apart from the year so that a chip which carries one without the other is
// visible: 2000 is {20, 0}, while a plain chip's rollover leaves {19, 0}. The stream operator
// serves failure messages and SCOPED_TRACE.
struct Stamp {
    int century, year, month, day, hour, minute, second;
    friend bool operator==(const Stamp&, const Stamp&) = default;
    friend std::ostream& operator<<(std::ostream& o, const Stamp& s) {
        return o << s.century << "|" << s.year << "-" << s.month << "-" << s.day << " " << s.hour << ":" << s.minute
                 << ":" << s.second;
    }
};

// A simulated PC with its chip powered on at a chosen true time.
class Chip {
public:
    Chip(ChipKind kind, machine::TrueTime start, std::uint8_t century_register = 0x32, bool year00_common = false) {
        // The chip's kind and leap rule are in place before power-on, so it never runs under
        // another configuration within a test.
        rtc().config.kind = kind;
        rtc().config.year00_common = year00_common;
        machine::rtc_power_on(rtc(), start, century_register, now());
    }
    machine::Rtc& rtc() { return tm_.pc().rtc; }
    machine::MachineTime now() { return machine::now(tm_.pc().clock); }
    void wait(machine::MachineTime t) { machine::advance(tm_.pc().clock, t); }
    // Through the I/O bus, as a CPU reaches the chip.
    std::uint8_t in(std::uint8_t reg) {
        machine::io_out(tm_.pc(), machine::kCmosIndexPort, reg);
        return machine::io_in(tm_.pc(), machine::kCmosDataPort);
    }
    // The read itself happening at machine time `when`: the bus takes its
    // time for the index write and the data read.
    std::uint8_t in_at(std::uint8_t reg, machine::MachineTime when) {
        // `when` must lie at least two port accesses ahead of now(), or the wait would be
        // negative.
        wait(when - now() - 2 * machine::kPortAccessCost);
        return in(reg);
    }
    void out(std::uint8_t reg, std::uint8_t value) {
        machine::io_out(tm_.pc(), machine::kCmosIndexPort, reg);
        machine::io_out(tm_.pc(), machine::kCmosDataPort, value);
    }
    // Takes the time as an argument and makes no port access, so the costs of the bus do not come
    // between wait() and the reading.
    Stamp stamp(std::uint8_t century_register = 0x32) {
        machine::RtcDateTime t = machine::rtc_read_datetime(rtc(), century_register, now());
        return {t.century, t.year, t.month, t.day, t.hour, t.minute, t.second};
    }

private:
    TestMachine tm_;
};

// The chip's own weekday must follow the date it carries to (Sunday = 1).
unsigned weekday_of(const Stamp& s) {
    using namespace std::chrono;
    // c_encoding() counts from Sunday = 0 and the chip from 1, hence the added one: 5 September
    // 1999, a Sunday, gives 1. The stamp must hold a real date.
    return weekday{sys_days{year{s.century * 100 + s.year} / s.month / s.day}}.c_encoding() + 1;
}

TEST(Rtc, RollsIntoTheYear2000ByChipKindReadThroughTheProbe) {
    struct Case {
        ChipKind kind;
        std::uint8_t century_register;
        int16_t year, century;
    };
    // A plain chip turns 99 into 00 and leaves the century cell at 19, which reads as 1900; a
    // century-aware one also carries that cell to 20. Both are tried with the century in either
    // register.
    const Case cases[] = {
        {ChipKind::plain, 0x32, 1900, 19},
        {ChipKind::century_aware, 0x32, 2000, 20},
        {ChipKind::plain, 0x37, 1900, 19},
        {ChipKind::century_aware, 0x37, 2000, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " century at " << int{c.century_register});
        Chip chip(c.kind, at(1999, 12, 31, 23, 59, 59), c.century_register);
        char cell32 = c.century_register == 0x32 ? 1 : 0;
        // Exactly one of the two flags is 1, and it marks the register this chip was powered on
        // with.
        char cell37 = 1 - cell32;

        // The chip started on a whole second, so the rollover is due after 1000 ms. The probe's
        // own port reads must fit in the millisecond left over; the 1 ms wait further down then
        // passes the boundary whatever they cost.
        chip.wait(999ms);
        CMOS_Date before = GetCMOSDate(20, &cell32, &cell37, 0);
        EXPECT_EQ(before.year, 1999);
        EXPECT_EQ(before.day, 31);
        EXPECT_EQ(before.month, 12);

        chip.wait(1ms);
        CMOS_Date after = GetCMOSDate(20, &cell32, &cell37, 0);
        EXPECT_EQ(after.year, c.year);
        EXPECT_EQ(after.century, c.century);
        EXPECT_EQ(after.month, 1);
        EXPECT_EQ(after.day, 1);
        EXPECT_EQ(chip.in(cmos::kHours), 0x00);
        EXPECT_EQ(chip.in(cmos::kMinutes), 0x00);
        EXPECT_EQ(chip.in(cmos::kSeconds), 0x00);
        EXPECT_EQ(chip.in(cmos::kDayOfWeek), 7);  // Friday to Saturday
    }
}

TEST(Rtc, LeapDay2000OnlyOnAGoodChip) {
    struct Case {
        ChipKind kind;
        bool year00_common;
        int month, day;
    };
    // The start date is already in 2000, so the chip's kind makes no difference here. Only
    // year00_common decides whether the day after 28 February is the 29th or 1 March.
    const Case cases[] = {
        {ChipKind::plain, false, 2, 29},
        {ChipKind::century_aware, false, 2, 29},
        {ChipKind::plain, true, 3, 1},
        {ChipKind::century_aware, true, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " year00_common " << c.year00_common);
        Chip chip(c.kind, at(2000, 2, 28, 23, 59, 59), 0x32, c.year00_common);
        chip.wait(1s);
        EXPECT_EQ(chip.stamp(), (Stamp{20, 0, c.month, c.day, 0, 0, 0}));
    }
}

TEST(Rtc, CarriesThroughTheCalendar) {
    struct Case {
        machine::TrueTime start;
        Stamp next;
    };
    // Each row is one second before a carry: months of 30 and 31 days, common and leap Februaries,
    // the weekday's wrap from 7 to 1, BCD digits (09 to 10 minutes), and a century other than 19
    // to 20.
    const Case cases[] = {
        {at(1999, 4, 30, 23, 59, 59), {19, 99, 5, 1, 0, 0, 0}},
        {at(1999, 1, 31, 23, 59, 59), {19, 99, 2, 1, 0, 0, 0}},
        {at(1999, 2, 28, 23, 59, 59), {19, 99, 3, 1, 0, 0, 0}},
        {at(1996, 2, 28, 23, 59, 59), {19, 96, 2, 29, 0, 0, 0}},
        {at(2000, 2, 29, 23, 59, 59), {20, 0, 3, 1, 0, 0, 0}},
        {at(1999, 9, 4, 23, 59, 59), {19, 99, 9, 5, 0, 0, 0}},  // Saturday to Sunday
        {at(1999, 6, 15, 12, 59, 59), {19, 99, 6, 15, 13, 0, 0}},
        {at(1999, 6, 15, 9, 9, 59), {19, 99, 6, 15, 9, 10, 0}},
        {at(2099, 12, 31, 23, 59, 59), {21, 0, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.next);
        Chip chip(ChipKind::century_aware, c.start);
        chip.wait(1s);
        EXPECT_EQ(chip.stamp(), c.next);
        EXPECT_EQ(chip.in(cmos::kDayOfWeek), weekday_of(c.next));
    }
}

TEST(Rtc, CatchesUpOnManySecondsAtOnce) {
    Chip chip(ChipKind::century_aware, at(1999, 12, 30, 10, 0, 0, 500000us));
    // The two fractions add up to another whole second: 0.5 s + 0.6 s = 1.1 s, so 10:00:00 plus 51
    // h 4 min 5 s reads 13:04:06, two days on.
    chip.wait(48h + 3h + 4min + 5s + 600ms);
    Stamp s = chip.stamp();
    EXPECT_EQ(s, (Stamp{20, 0, 1, 1, 13, 4, 6}));
    EXPECT_EQ(chip.in(cmos::kDayOfWeek), weekday_of(s));
}

TEST(Rtc, TicksAtItsOwnSecondBoundaryEvenAfterTheTimeIsWritten) {
    Chip chip(ChipKind::century_aware, at(1999, 12, 31, 23, 59, 59, 400000us));
    // Started at .4 s, the chip ticks at 600 ms of machine time and each second after that. Port
    // accesses move the clock too, so all of them together must stay below the 1 ms margin for the
    // 599 ms and 699 ms checks to hold.
    chip.wait(599ms);
    EXPECT_EQ(chip.in(cmos::kSeconds), 0x59);
    chip.wait(1ms);
    EXPECT_EQ(chip.in(cmos::kSeconds), 0x00);

    chip.wait(300ms);  // mid-second: the write must not restart the second
    chip.out(cmos::kSeconds, 0x30);
    // About 900 ms have passed at the write, so the next tick is still due at 1600 ms. Had the
    // write restarted the second, the tick would come near 1900 ms and the last check would still
    // read 0x30.
    chip.wait(699ms);
    EXPECT_EQ(chip.in(cmos::kSeconds), 0x30);
    chip.wait(1ms);
    EXPECT_EQ(chip.in(cmos::kSeconds), 0x31);
}

TEST(Rtc, UpdateInProgressIsSetOnlyIn244MicrosecondsBeforeEachUpdate) {
    // Powered on at a whole second: the first update falls at machine time 1 s.
    Chip chip(ChipKind::century_aware, at(1999, 6, 15, 12, 0, 0));
    EXPECT_EQ(chip.in(cmos::kStatusA), 0x26);
    EXPECT_EQ(chip.in_at(cmos::kStatusA, 1s - 245us) & cmos::kUip, 0);
    EXPECT_EQ(chip.in_at(cmos::kStatusA, 1s - 244us) & cmos::kUip, cmos::kUip);
    // While the bit is set the time registers still hold the old second; the new one appears with
    // the update itself.
    EXPECT_EQ(chip.in(cmos::kSeconds), 0x00);
    EXPECT_EQ(chip.in_at(cmos::kStatusA, 1s) & cmos::kUip, 0);
    EXPECT_EQ(chip.in(cmos::kSeconds), 0x01);

    // With updates halted there is none to announce, so the bit stays clear even 100 microseconds
    // before the boundary, well inside the usual window.
    chip.out(cmos::kStatusB, cmos::kSet | cmos::kHour24);
    EXPECT_EQ(chip.in_at(cmos::kStatusA, 2s - 100us) & cmos::kUip, 0);
}

TEST(Rtc, SetHaltsUpdatesSoASlowWriteIsNeverTorn) {
    Chip chip(ChipKind::century_aware, at(1999, 12, 31, 23, 59, 58, 500000us));
    chip.out(cmos::kStatusB, cmos::kSet | cmos::kHour24);
    const std::pair<std::uint8_t, std::uint8_t> writes[] = {
        {cmos::kDayOfMonth, 0x28}, {cmos::kMonth, 0x02},   {cmos::kYear, 0x00},    {0x32, 0x20},
        {cmos::kHours, 0x23},      {cmos::kMinutes, 0x59}, {cmos::kSeconds, 0x59},
    };
    // Seven writes of 400 ms take 2.8 s, and from a start at .5 s the boundaries at 0.5, 1.5 and
    // 2.5 s fall among them. A tick let through would alter fields already written.
    for (auto [reg, value] : writes) {
        chip.out(reg, value);
        chip.wait(400ms);  // several second boundaries pass during the set
    }
    EXPECT_EQ(chip.stamp(), (Stamp{20, 0, 2, 28, 23, 59, 59}));

    // Clearing the set bit lets the chip run on from the written values. The 1 s wait takes in one
    // tick, which carries 28 February 2000 to the 29th.
    chip.out(cmos::kStatusB, cmos::kHour24);
    chip.wait(1s);
    EXPECT_EQ(chip.stamp(), (Stamp{20, 0, 2, 29, 0, 0, 0}));
}

TEST(Rtc, StatusRegistersAfterPowerOn) {
    Chip chip(ChipKind::plain, at(1999, 6, 15, 12, 0, 0));
    EXPECT_EQ(chip.in(cmos::kStatusB), cmos::kHour24);
    EXPECT_EQ(chip.in(cmos::kStatusD), cmos::kVrt);
    // Status D ignores writes, so the valid bit survives a write of zero.
    chip.out(cmos::kStatusD, 0x00);
    EXPECT_EQ(chip.in(cmos::kStatusD), cmos::kVrt);
    EXPECT_EQ(chip.in(cmos::kStatusC), 0x00);
    chip.wait(1s);
    EXPECT_EQ(chip.in(cmos::kStatusC), cmos::kUf);
    EXPECT_EQ(chip.in(cmos::kStatusC), 0x00);  // reading clears the flags
}

TEST(Rtc, MissingChipAnswersAllOnesAndLosesWrites) {
    Chip chip(ChipKind::none, at(1999, 6, 15, 12, 0, 0));
    // Taken before the loop, to show afterwards that none of the 64 writes reached the registers
    // behind the absent chip.
    auto registers = chip.rtc().registers;
    for (int reg = 0; reg < 64; ++reg) {
        chip.out(static_cast<std::uint8_t>(reg), 0x12);
        EXPECT_EQ(chip.in(static_cast<std::uint8_t>(reg)), 0xFF) << reg;
    }
    EXPECT_EQ(chip.rtc().registers, registers);
    EXPECT_FALSE(machine::rtc_read_datetime(chip.rtc(), 0x32, chip.now()).valid);
}

TEST(Rtc, DateTimeIsValidOnlyForBcdFieldsInRange) {
    struct Case {
        std::uint8_t reg, value;
        bool valid;
    };
    // Values fail in two ways: a digit above 9 (0x1A, 0xA0, 0x9A), or good BCD outside the field's
    // range (month 0x13, hour 0x24, minute 0x60). The first row is the control, a changed field
    // that stays valid.
    const Case cases[] = {
        {cmos::kSeconds, 0x30, true},     {cmos::kMonth, 0x13, false},      {cmos::kMonth, 0x00, false},
        {cmos::kDayOfMonth, 0x1A, false}, {cmos::kDayOfMonth, 0x31, false},  // June has 30
        {cmos::kHours, 0x24, false},      {cmos::kMinutes, 0x60, false},    {0x32, 0xA0, false},
        {cmos::kYear, 0x9A, false},
    };
    for (const Case& c : cases) {
        // A fresh chip for each row keeps one bad field from spoiling the next. The write goes
        // straight to the register function, not through the ports.
        Chip chip(ChipKind::plain, at(1999, 6, 15, 12, 0, 0));
        machine::rtc_write_register(chip.rtc(), c.reg, c.value, chip.now());
        EXPECT_EQ(machine::rtc_read_datetime(chip.rtc(), 0x32, chip.now()).valid, c.valid)
            << "register " << int{c.reg} << " = " << int{c.value};
    }
}

}  // namespace
