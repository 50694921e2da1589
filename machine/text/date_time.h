// SPDX-License-Identifier: MIT
// Dates and times as every text of centurio-pc writes them (reports, the
// trace, the kept PC, the status line): ISO order, 24-hour clock.
#pragma once

#include <string>

#include "dos/command.h"
#include "dos/dos_clock.h"
#include "hw/clock.h"
#include "hw/rtc.h"

namespace machine {

// "YYYY-MM-DD HH:MM:SS" and, with `decimals` of 2 or 6, the fraction of the
// second cut (not rounded) to hundredths or microseconds.
std::string date_time_text(TrueTime t, int decimals);
// "YYYY-MM-DD HH:MM:SS.hh", as --start takes it back.
inline std::string start_text(TrueTime t) { return date_time_text(t, 2); }

// "YYYY-MM-DD" and "HH:MM:SS.hh" as DOS keeps them.
std::string dos_date_text(int year, int month, int day);
std::string dos_time_text(int hour, int minute, int second, int hundredths);

// "12.345 s" of machine time.
std::string seconds_text(MachineTime t);
// Where a power cut came: its machine time and the file operations done.
std::string power_cut_text(const PowerCut& cut);

}  // namespace machine
