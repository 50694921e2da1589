// SPDX-License-Identifier: MIT
// The register map of an MC146818-class real-time clock as the PC/AT wires it.
//
// Facts from the part's data sheet that the model relies on:
// - 64 bytes: 10 clock bytes, 4 status bytes, 50 bytes of battery-backed RAM.
// - With a 32.768 kHz time base (DV = 010) the clock registers are updated
//   once a second. UIP rises 244 us before each update; a program that sees
//   UIP clear has at least that long to read a consistent set of registers.
// - SET = 1 aborts every update, so software can write the time and date
//   without a tick tearing them; the time stands still while SET is held.
// - Day of week counts 1 to 7, Sunday = 1. The chip itself has no century:
//   0x32 (AT) or 0x37 (PS/2) is plain RAM that the BIOS keeps the century in.
// - An alarm byte of 0xC0..0xFF matches any value ("don't care").
#pragma once

#include <cstdint>

namespace machine::cmos {

inline constexpr std::uint8_t kSeconds = 0x00;
inline constexpr std::uint8_t kSecondsAlarm = 0x01;
inline constexpr std::uint8_t kMinutes = 0x02;
inline constexpr std::uint8_t kMinutesAlarm = 0x03;
inline constexpr std::uint8_t kHours = 0x04;
inline constexpr std::uint8_t kHoursAlarm = 0x05;
inline constexpr std::uint8_t kAlarmDontCare = 0xC0;  // and above
inline constexpr std::uint8_t kDayOfWeek = 0x06;
inline constexpr std::uint8_t kDayOfMonth = 0x07;
inline constexpr std::uint8_t kMonth = 0x08;
inline constexpr std::uint8_t kYear = 0x09;

inline constexpr std::uint8_t kStatusA = 0x0A;
inline constexpr std::uint8_t kUip = 0x80;     // update in progress (read only)
inline constexpr std::uint8_t kDvMask = 0x70;  // divider: 010 = 32.768 kHz, running
inline constexpr std::uint8_t kDv32k = 0x20;
inline constexpr std::uint8_t kRsMask = 0x0F;  // periodic interrupt rate
inline constexpr std::uint8_t kRs1024Hz = 0x06;

inline constexpr std::uint8_t kStatusB = 0x0B;
inline constexpr std::uint8_t kSet = 0x80;     // halt updates
inline constexpr std::uint8_t kPie = 0x40;     // periodic interrupt enable
inline constexpr std::uint8_t kAie = 0x20;     // alarm interrupt enable
inline constexpr std::uint8_t kUie = 0x10;     // update-ended interrupt enable
inline constexpr std::uint8_t kSqwe = 0x08;    // square-wave output enable
inline constexpr std::uint8_t kDm = 0x04;      // 1 = binary, 0 = BCD
inline constexpr std::uint8_t kHour24 = 0x02;  // 1 = 24-hour mode
inline constexpr std::uint8_t kDse = 0x01;     // daylight saving enable

inline constexpr std::uint8_t kStatusC = 0x0C;  // read only, cleared by reading
inline constexpr std::uint8_t kIrqf = 0x80;     // an enabled flag below is set
inline constexpr std::uint8_t kPf = 0x40;       // periodic
inline constexpr std::uint8_t kAf = 0x20;       // alarm
inline constexpr std::uint8_t kUf = 0x10;       // update ended

inline constexpr std::uint8_t kStatusD = 0x0D;  // read only
inline constexpr std::uint8_t kVrt = 0x80;      // valid RAM and time (battery good)

inline constexpr std::uint8_t kNvramFirst = 0x0E;
inline constexpr std::uint8_t kNvramLast = 0x3F;
inline constexpr std::uint8_t kCenturyAt = 0x32;
inline constexpr std::uint8_t kCenturyPs2 = 0x37;

inline constexpr std::uint8_t kRegisterCount = 64;

}  // namespace machine::cmos
