// SPDX-License-Identifier: MIT
// YEARSHFT's years and its record, on their own: the years at each edge of
// the range DOS holds, and the record read back only as it was written.
#include <gtest/gtest.h>

#include <string>

#include "yearshift/years.h"

namespace {

TEST(ShiftYears, LandEachYearIn1980To1999ByWholeCycles) {
    struct Case {
        int year;
        int years;
    };
    const Case cases[] = {
        {1999, 0},   {2000, 4},   // the first year to move: no 28-year twin from 1980 on
        {2007, 8},   {2008, 28},  // 1979 is before DOS; 1980 is not
        {2027, 28},  {2028, 32},  // 1999; 2000 is not before 2000
        {2035, 36},  {2036, 56},  // 1979 again; 1980
        {2099, 112}, {2100, 0},   // past the cycles' range
    };
    for (const Case& c : cases) EXPECT_EQ(ShiftYears(c.year), c.years) << c.year;
}

TEST(ShiftLine, IsReadBackOnlyAsWritten) {
    char line[SHIFT_LINE_SIZE];
    const int length = BuildShiftLine(line, {28, 0});
    EXPECT_EQ(std::string(line, static_cast<std::size_t>(length)), "YEARSHFT 028 LOG 000000000 CHECK 38F7\r\n");
    for (const Year_Shift& shift : {Year_Shift{4, 999999999}, Year_Shift{112, 1234}}) {
        BuildShiftLine(line, shift);
        Year_Shift back = {0, -1};
        ASSERT_EQ(ParseShiftLine(line, SHIFT_LINE_SIZE, &back), 0);
        EXPECT_EQ(back.years, shift.years);
        EXPECT_EQ(back.logat, shift.logat);
    }
    // Years no shift takes away, with a check that fits them: refused all the same.
    for (int years : {0, 6, 124}) {
        BuildShiftLine(line, {static_cast<int16_t>(years), 0});
        Year_Shift back = {0, 0};
        EXPECT_EQ(ParseShiftLine(line, SHIFT_LINE_SIZE, &back), -1) << years;
    }
}

}  // namespace
