// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "hw/rtc.h"
#include "probe/cmosdate.h"
#include "support.h"

namespace {

using testing_support::TestMachine;

// The day, month, year and both century registers, in the order the probe reads them.
using Registers = std::array<std::uint8_t, 5>;

// The date must have at least eight characters, since Probe::bios copies exactly eight and no
// terminator.
struct Bios {
    std::uint8_t model;
    const char* date;
};

// The first two differ only in date and the first and last only in model, so a changed result can
// be put down to one of the two.
constexpr Bios kAt{0xFC, "01/10/84"};
constexpr Bios kAt87{0xFC, "02/13/87"};
constexpr Bios kPs2{0xF8, "01/10/84"};

// A simulated PC whose chip holds given registers, standing still between reads.
class Probe {
public:
    explicit Probe(machine::ChipKind kind = machine::ChipKind::plain) {
        using namespace std::chrono;
        tm_.pc().rtc.config.kind = kind;
        machine::rtc_power_on(tm_.pc().rtc, sys_days{1999y / 6 / 15}, 0x32, machine::now(tm_.pc().clock));
    }
    // Writes the raw register bytes, with no check that they form a date; this lets the tests use
    // values such as day 0x80. The position in the array decides the register: index 3 goes to
    // 0x32 and index 4 to 0x37.
    void set(const Registers& r) {
        const std::uint8_t numbers[] = {7, 8, 9, 0x32, 0x37};
        for (int i = 0; i < 5; ++i)
            machine::rtc_write_register(tm_.pc().rtc, numbers[i], r[i], machine::now(tm_.pc().clock));
    }
    void bios(const Bios& b) {
        tm_.pc().bios.config.model = b.model;
        std::memcpy(tm_.pc().bios.config.release_date.data(), b.date, 8);
        // The ROM is installed after the configuration changes, so that it is built from the new
        // model and date.
        machine::bios_install_rom(tm_.pc());
    }

    const machine::PortTrace& ports() { return tm_.pc().ports; }

private:
    TestMachine tm_;
};

// Both century registers are selected even in mode 0, where cell32 = 1 means that only 0x32
// supplies the result.
TEST(GetCMOSDate, SelectsTheRegistersInTheirOrderInBothModes) {
    for (std::int16_t mode : {0, 1}) {
        Probe probe;
        probe.bios(kAt);
        char cell32 = 1;
        char cell37 = 0;
        GetCMOSDate(19, &cell32, &cell37, mode);
        // Only the first count entries of the trace are compared; the rest of its storage is not
        // part of the record.
        const std::vector<std::uint8_t> seen(probe.ports().selects.begin(),
                                             probe.ports().selects.begin() + static_cast<long>(probe.ports().count));
        EXPECT_EQ(seen, (std::vector<std::uint8_t>{7, 8, 9, 0x32, 0x37})) << mode;
    }
}

// The result is the quotient by 16 times ten plus the remainder, with no check for decimal digits:
// 0x1A gives 10 + 10 = 20 and 0xFF gives 150 + 15 = 165. Division rounds toward zero, so a
// negative input keeps a negative remainder: -103 gives -6 and -7, hence -67.
TEST(Hex2Dec, TakesNibblesAsTheyComeWithTruncatingDivision) {
    const std::pair<int16_t, int16_t> cases[] = {
        {0x00, 0},  {0x09, 9},  {0x10, 10},  {0x19, 19},  {0x20, 20}, {0x31, 31},
        {0x99, 99}, {0x1A, 20}, {0xFF, 165}, {-128, -80}, {-1, -1},   {-103, -67},
    };
    for (auto [in, out] : cases) EXPECT_EQ(Hex2Dec(in), out) << "input " << in;
}

// In both cell pairs the first entry belongs to 0x32 and the second to 0x37. Mode 1 looks for
// expected_century and writes the cells; the other modes take the cells as given and leave them
// unchanged.
struct Example {
    const char* what;
    Registers registers;
    Bios bios;
    int16_t mode;
    int16_t expected_century;
    char cells_before[2];
    int16_t year, day, month, century;
    char cells_after[2];
};

// Cells the probe must not write start at 7, a value it never writes.
const Example kExamples[] = {
    {"AT finds 0x32", {0x31, 0x12, 0x99, 0x19, 0x00}, kAt, 1, 19, {7, 7}, 1999, 31, 12, 19, {1, 0}},
    {"AT with both prefers 0x32", {0x31, 0x12, 0x99, 0x19, 0x19}, kAt, 1, 19, {7, 7}, 1999, 31, 12, 19, {1, 0}},
    {"PS/2 with both prefers 0x37", {0x31, 0x12, 0x99, 0x19, 0x19}, kPs2, 1, 19, {7, 7}, 1999, 31, 12, 19, {0, 1}},
    {"AT dated 02/13/87 is a PS/2", {0x31, 0x12, 0x99, 0x19, 0x19}, kAt87, 1, 19, {7, 7}, 1999, 31, 12, 19, {0, 1}},
    {"no century on AT", {0x31, 0x12, 0x99, 0x00, 0x00}, kAt, 1, 19, {7, 7}, 99, 31, 12, 0, {7, 7}},
    {"no century on PS/2", {0x31, 0x12, 0x99, 0x00, 0x00}, kPs2, 1, 19, {7, 7}, 99, 31, 12, 0, {7, 7}},
    {"read 0x32", {0x01, 0x01, 0x00, 0x20, 0x19}, kAt, 0, 19, {1, 7}, 2000, 1, 1, 20, {1, 7}},
    {"read 0x32 on PS/2", {0x01, 0x01, 0x00, 0x20, 0x19}, kPs2, 0, 0, {1, 7}, 2000, 1, 1, 20, {1, 7}},
    {"read 0x37", {0x01, 0x01, 0x00, 0x20, 0x19}, kAt, 0, 20, {0, 7}, 1900, 1, 1, 19, {0, 7}},
    {"cell 2 reads 0x37", {0x01, 0x01, 0x00, 0x20, 0x19}, kAt, 0, 20, {2, 7}, 1900, 1, 1, 19, {2, 7}},
    {"cell 0xFF reads 0x37", {0x01, 0x01, 0x00, 0x20, 0x19}, kAt, 0, 20, {'\xFF', 7}, 1900, 1, 1, 19, {'\xFF', 7}},
    {"any mode but 1 reads", {0x01, 0x01, 0x00, 0x20, 0x19}, kAt, 2, 19, {1, 7}, 2000, 1, 1, 20, {1, 7}},
    {"day 0x80 month 0x99", {0x80, 0x99, 0x99, 0x19, 0x19}, kAt, 0, 0, {1, 7}, 1999, -80, -67, 19, {1, 7}},
    {"day 0x99 month 0x80", {0x99, 0x80, 0x80, 0x19, 0x19}, kAt, 0, 0, {1, 7}, 1980, -67, -80, 19, {1, 7}},
};

// When reading, only a first cell of exactly 1 chooses 0x32; 0, 2 and 0xFF all lead to 0x37. Day
// and month pass through a signed byte but the year does not: 0x99 as a month is -103 and becomes
// -67, while as a year it is 99, giving 19 * 100 + 99 = 1999.
TEST(GetCMOSDate, ReadsTheWorkedExamplesFromTheChip) {
    for (const Example& e : kExamples) {
        SCOPED_TRACE(e.what);
        Probe pc;
        pc.set(e.registers);
        pc.bios(e.bios);
        char cell32 = e.cells_before[0];
        char cell37 = e.cells_before[1];
        CMOS_Date d = GetCMOSDate(e.expected_century, &cell32, &cell37, e.mode);
        EXPECT_EQ(d.year, e.year);
        EXPECT_EQ(d.day, e.day);
        EXPECT_EQ(d.month, e.month);
        EXPECT_EQ(d.century, e.century);
        EXPECT_EQ(cell32, e.cells_after[0]);
        EXPECT_EQ(cell37, e.cells_after[1]);
    }
}

// The model settles only which register is tried first: 0x32 on an AT, 0x37 on a PS/2 or the AT
// dated 02/13/87. If that one does not hold the expected century, the other is still accepted.
// With no match the century is 0 and both cells keep their 7.
TEST(GetCMOSDate, DetectsTheCenturyByModelWhenBothOneOrNoRegisterMatch) {
    struct Case {
        Bios bios;
        std::uint8_t at32, at37;
        int16_t century;
        char cells[2];  // after starting at (7, 7)
    };
    const Case cases[] = {
        {kAt, 0x19, 0x19, 19, {1, 0}},   {kAt, 0x19, 0x20, 19, {1, 0}},   {kAt, 0x20, 0x19, 19, {0, 1}},
        {kAt, 0x20, 0x20, 0, {7, 7}},    {kPs2, 0x19, 0x19, 19, {0, 1}},  {kPs2, 0x19, 0x20, 19, {1, 0}},
        {kPs2, 0x20, 0x19, 19, {0, 1}},  {kPs2, 0x20, 0x20, 0, {7, 7}},   {kAt87, 0x19, 0x19, 19, {0, 1}},
        {kAt87, 0x19, 0x00, 19, {1, 0}}, {kAt87, 0x00, 0x19, 19, {0, 1}}, {kAt87, 0x00, 0x00, 0, {7, 7}},
    };
    for (const Case& c : cases) {
        // The int conversions make the message show numbers; a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(::testing::Message() << "model " << int{c.bios.model} << " " << c.bios.date
                                          << " 0x32=" << int{c.at32} << " 0x37=" << int{c.at37});
        Probe pc;
        pc.set({0x15, 0x06, 0x99, c.at32, c.at37});
        pc.bios(c.bios);
        char cells[2] = {7, 7};
        CMOS_Date d = GetCMOSDate(19, &cells[0], &cells[1], 1);
        EXPECT_EQ(d.century, c.century);
        // Holds for the failed detection too: century 0 leaves the bare two-digit year, 99.
        EXPECT_EQ(d.year, c.century * 100 + 99);
        EXPECT_EQ(cells[0], c.cells[0]);
        EXPECT_EQ(cells[1], c.cells[1]);
    }
}

TEST(GetCMOSDate, ChipThatDoesNotAnswerReadsAllOnes) {
    Probe pc(machine::ChipKind::none);
    char cell32 = 1, cell37 = 0;
    CMOS_Date d = GetCMOSDate(19, &cell32, &cell37, 0);
    // Every register reads 0xFF, which converts to 165 for both century and year: 165 * 100 + 165
    // = 16665. Day and month are taken as signed, so the same byte is -1 there.
    EXPECT_EQ(d.year, 16665);
    EXPECT_EQ(d.century, 165);
    EXPECT_EQ(d.day, -1);
    EXPECT_EQ(d.month, -1);

    // Detection compares 165 with 19, finds no match in either register and leaves the cells at
    // the 1 and 0 they already held.
    d = GetCMOSDate(19, &cell32, &cell37, 1);
    EXPECT_EQ(d.century, 0);
    EXPECT_EQ(d.year, 165);
    EXPECT_EQ(cell32, 1);
    EXPECT_EQ(cell37, 0);
}

// Both conditions are needed: the date one character off keeps 0xFC, and the right date under
// model 0xFB keeps 0xFB.
TEST(GetPCType, TurnsOnlyTheAtDated021387IntoAPs2) {
    const std::pair<Bios, std::uint8_t> cases[] = {
        {kAt87, 0xF8},
        {kAt, 0xFC},
        {{0xFC, "02/13/88"}, 0xFC},
        {{0xFC, "02/13/8 "}, 0xFC},
        {kPs2, 0xF8},
        {{0xFB, "02/13/87"}, 0xFB},
    };
    for (auto [bios, model] : cases) {
        Probe pc;
        pc.bios(bios);
        EXPECT_EQ(GetPCType(), model) << int{bios.model} << " " << bios.date;
        // GetPCType fills this shared buffer, so it is compared only after the call above.
        EXPECT_EQ(std::string(BIOSRelDate), bios.date);
    }
}

TEST(GetPCType, KeepsTheReleaseDateTerminated) {
    Probe pc;
    pc.bios({0xFC, "12345678"});
    GetPCType();
    // The date takes indexes 0 to 7, so the terminator has to be the ninth character.
    EXPECT_EQ(BIOSRelDate[8], '\0');
    EXPECT_STREQ(BIOSRelDate, "12345678");
}

}  // namespace
