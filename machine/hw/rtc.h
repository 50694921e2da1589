// SPDX-License-Identifier: MIT
// The CMOS real-time clock of the simulated PC: an MC146818-class register
// file, in BCD and 24-hour mode, that counts on once per machine second.
// The chip never looks at the host's clock: every access brings it up to the
// machine time it is given, applying each second boundary passed since. An
// emulator's chip that shows its host's time takes it from the true time at
// machine time 0 that it was powered on with.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "hw/clock.h"
#include "hw/rtc_registers.h"

namespace machine {

using TrueTime = std::chrono::sys_time<std::chrono::microseconds>;

// none: nothing answers the ports. plain: the year wraps 99 -> 00 and the
// century byte is only RAM. century_aware: the chip also counts the century.
// host_clock: an emulator's chip whose clock registers and century show the
// host's date and time and ignore writes; status A has UIP set for the first
// 2 us of every millisecond, not tied to the seconds; every other byte keeps
// 7 bits of what is written (the alarms all 8, status D only VRT); the
// binary-mode bit of status B is honoured by the clock registers.
enum class ChipKind : std::uint8_t { none, plain, century_aware, host_clock };

// Which chip is fitted and how it behaves: what a machine's profile chooses.
struct RtcConfig {
    ChipKind kind = ChipKind::century_aware;
    bool year00_common = false;  // a faulty chip: year 00 gets no 29 February
    // An emulator's chip that keeps a count of seconds and shows it as a
    // date: the day of week follows the date, leap years go by the full rule
    // on century and year (1900 has none), and a date written is taken as the
    // day it names once SET is released (29 February 1900 is 1 March).
    bool full_calendar = false;
    // Register 0x37 is the century register under a second address.
    bool century_alias_37 = false;
    // An emulator's chip (Bochs 2.7) that converts a written time an hour
    // wrong: it reads back as written until its next update and an hour
    // earlier from then on. Only with full_calendar.
    bool written_hour_early = false;
    // With a dead battery the chip keeps nothing while the PC is off.
    bool battery_dead = false;
    // An emulator's chip whose next update comes this long after a time is
    // written (Bochs 2.7); zero: updates stay whole seconds from power-on.
    MachineTime update_after_write{0};
};

struct Rtc {
    RtcConfig config{};
    bool hour_back_pending = false;
    std::uint8_t century_register = cmos::kCenturyAt;  // the one a century-aware chip counts
    std::array<std::uint8_t, cmos::kRegisterCount> registers{};
    std::uint8_t selected = 0;
    bool contents_lost = false;  // status D's VRT reads clear from then on
    // The chip's next second boundary. Boundaries stay whole seconds apart
    // from power-on: setting the time never moves them, as on the real part.
    MachineTime next_update{std::chrono::seconds{1}};
    TrueTime host_at_zero{};  // host_clock: the host's date and time at machine time 0
};

// The date and time as the chip holds them, decoded from BCD; `valid` when
// every byte is BCD and the whole is a real date and time of day.
struct RtcDateTime {
    int century = 0;
    int year = 0;  // within the century
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool valid = false;
};

// A fresh battery: the clock set to the true UTC date and time, the century
// in century_register, the first second boundary where the true second ends.
// With no chip fitted only the century register is noted.
void rtc_power_on(Rtc& rtc, TrueTime true_now, std::uint8_t century_register, MachineTime now);
// The PC's power goes off at `off` and comes back at `on`. A good battery
// keeps the chip counting (nothing to do: it catches up on its next access);
// a dead one loses the time and the RAM: every register reads 0 and status D
// reports the loss, as the part does when its battery has run down.
void rtc_power_off(Rtc& rtc, MachineTime off, MachineTime on);
// The ports: 0x70 selects a register (bit 7, the NMI mask, is not the chip's), 0x71 reads or writes it.
void rtc_select(Rtc& rtc, std::uint8_t value, MachineTime now);
std::uint8_t rtc_read(Rtc& rtc, MachineTime now);
void rtc_write(Rtc& rtc, std::uint8_t value, MachineTime now);

// What the battery keeps of the chip across a power-off, for a PC that is
// switched on again later, in another run of the host.
struct RtcKept {
    std::array<std::uint8_t, cmos::kRegisterCount> registers{};
    std::uint8_t selected = 0;
    bool contents_lost = false;
    bool hour_back_pending = false;
    // From the power-off to the chip's next second boundary: 1 us to 1 s.
    MachineTime until_update{std::chrono::seconds{1}};
    TrueTime host_clock_shows{};  // host_clock: the time it showed at the power-off
};

// The chip as it stands at `now`, every second boundary up to then applied.
RtcKept rtc_keep(Rtc& rtc, MachineTime now);
// The kept chip in a PC powered on again at `now` after `off_for` in the
// dark: it counts on through the dark as on its battery (a dead one loses all).
void rtc_resume(Rtc& rtc, const RtcKept& kept, MachineTime off_for, MachineTime now);

// The clock set to the true time, as a person does in the PC's setup or an
// emulator started anew does: the registers show it from now on, counting
// from its second boundaries; a host-clock chip shows it as its host's time.
void rtc_set_true_time(Rtc& rtc, TrueTime true_now, MachineTime now);

// One register read or written as through the ports, leaving the selection alone.
std::uint8_t rtc_read_register(Rtc& rtc, std::uint8_t reg, MachineTime now);
void rtc_write_register(Rtc& rtc, std::uint8_t reg, std::uint8_t value, MachineTime now);
// What the ports would give for the date, with the century from century_register.
RtcDateTime rtc_read_datetime(const Rtc& rtc, std::uint8_t century_register, MachineTime now);

}  // namespace machine
