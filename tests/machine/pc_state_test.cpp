// SPDX-License-Identifier: MIT
// The PC kept on its floppy between runs: its chip goes into the state file
// and comes back in the next run's PC, counted on through the time away.
#include <gtest/gtest.h>

#include <fstream>

#include "dos/floppy.h"
#include "pc/boot.h"
#include "kept/state_file.h"
#include "plan/pc_hooks.h"
#include "hw/rtc_registers.h"
#include "support.h"

namespace {

using namespace std::chrono;
using namespace machine;
using testing_support::TestMachine;

// Builds a moment from calendar fields with no time zone applied. The date has to exist, as it is
// not checked here.
TrueTime at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return TrueTime{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s};
}

// The extra 250 microseconds are there to be lost: a state that kept only whole seconds or
// milliseconds would not give this time back.
const HostTime kHostOff = at(2026, 3, 4, 5, 6, 7) + microseconds{250};

// Sets the chip as the test's first part does: 31 December 1999 23:59:58.
void set_chip_to_new_years_eve(Machine& m) {
    // The time is read once, so all the registers are written at the same machine moment and no
    // second can pass between them.
    MachineTime t = now(m.clock);
    // The values are BCD, so 0x58 is 58 seconds. The last pair is not part of the date: it puts a
    // marker into register 0x3F, which a later check reads back to see that the CMOS RAM was kept.
    const std::pair<std::uint8_t, std::uint8_t> bytes[] = {
        {cmos::kSeconds, 0x58}, {cmos::kMinutes, 0x59}, {cmos::kHours, 0x23},     {cmos::kDayOfMonth, 0x31},
        {cmos::kMonth, 0x12},   {cmos::kYear, 0x99},    {cmos::kCenturyAt, 0x19}, {0x40 - 1, 0xA5}};
    for (auto [reg, value] : bytes) rtc_write_register(m.rtc, reg, value, t);
}

// Century and year are two separate two-digit numbers, printed side by side: 19 and 99 give
// "1999".
std::string chip_text(Machine& m, MachineTime t) {
    RtcDateTime c = rtc_read_datetime(m.rtc, cmos::kCenturyAt, t);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d-%02d-%02d %02d:%02d:%02d", c.century, c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return text;
}

// Powers a PC on, sets its chip at 0.2 s, switches it off at 0.7 s and gives
// back the state file's text.
std::string kept_text(const char* profile) {
    TestMachine tm;
    Profile p = *find_profile(profile);
    power_on(tm.pc(), p, at(1999, 6, 15, 10, 20, 30), Speed::virtual_time);
    // The chip is set between two of its seconds. Writing the date does not move the next
    // boundary, which still falls 1.0 s after power-on.
    machine::advance(tm.pc().clock, milliseconds{200});
    set_chip_to_new_years_eve(tm.pc());
    // 200 ms and 500 ms make 0.7 s, which leaves 300 ms to the next second. The state has to
    // remember that remainder.
    machine::advance(tm.pc().clock, milliseconds{500});
    return pc_state_text(pc_state_of(tm.pc(), p, kHostOff));
}

TEST(PcState, TheChipComesBackCountedOnThroughTheTimeAway) {
    struct Case {
        const char* profile;
        MachineTime away;
        const char* before;  // the chip just before and just after its next second
        const char* after;
    };
    // Off 0.7 s after a boundary: the next second comes 0.3 s after the power-on
    // when the time away is whole seconds.
    const Case cases[] = {
        {"y2k-ready", seconds{2}, "2000-01-01 00:00:00", "2000-01-01 00:00:01"},
        {"at-no-fix", seconds{2}, "1900-01-01 00:00:00", "1900-01-01 00:00:01"},  // the plain chip leaves the century
        {"y2k-ready", seconds{0}, "1999-12-31 23:59:58", "1999-12-31 23:59:59"},
        {"y2k-ready", hours{49} + seconds{2}, "2000-01-03 01:00:00", "2000-01-03 01:00:01"},
    };
    // For two seconds away, the chip is switched off showing 23:59:58, passes two boundaries while
    // off and comes back at 00:00:00. Its next second is due 300 ms later, as if it had never
    // stopped.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " away " + std::to_string(c.away.count()));
        std::string why;
        // The state goes through its text form, so writing and reading are tested along with the
        // counting.
        std::optional<PcState> s = parse_pc_state(kept_text(c.profile), &why);
        ASSERT_TRUE(s) << why;
        EXPECT_EQ(s->machine, c.profile);
        EXPECT_EQ(s->true_at_off, at(1999, 6, 15, 10, 20, 30) + milliseconds{700});
        EXPECT_EQ(s->host_at_off, kHostOff);
        EXPECT_EQ(s->chip.until_update, milliseconds{300});
        // The chip stands about 200 days ahead of the true time.
        ASSERT_TRUE(s->chip_ahead_seconds);
        // From 15 June 10:20:30 to 31 December 23:59:58 is 199 days and 13:39:28, which is
        // 17193600 + 49168 = 17242768 seconds. The tolerance of one second covers the part of a
        // second the chip's display does not show.
        EXPECT_NEAR(*s->chip_ahead_seconds, 17242768.0, 1.0);

        TestMachine next;
        Profile p = *find_profile(c.profile);
        // The new PC is powered on first and the kept chip put into it afterwards by resume_pc;
        // the other way round, power-on would come after the restored chip.
        power_on(next.pc(), p, s->true_at_off + c.away, Speed::virtual_time);
        // The time away is measured on the host's clock, from the moment stored at power-off.
        EXPECT_EQ(time_away(*s, kHostOff + c.away), c.away);
        resume_pc(next.pc(), *s, c.away);
        // Reading 1 ms before and 1 ms after the expected boundary pins down the remainder of the
        // second and not just the date.
        EXPECT_EQ(chip_text(next.pc(), milliseconds{299}), c.before);
        EXPECT_EQ(chip_text(next.pc(), milliseconds{301}), c.after);
        EXPECT_EQ(rtc_read_register(next.pc().rtc, 0x3F, milliseconds{301}), 0xA5);  // the CMOS RAM kept
    }
}

TEST(PcState, ADeadBatteryKeepsNothingAndTheHostClockGoingBackIsNoTimeAway) {
    std::string why;
    Profile dead = *find_profile("y2k-ready");
    ASSERT_FALSE(apply_setting(dead, "battery=dead"));
    TestMachine tm;
    power_on(tm.pc(), dead, at(1999, 6, 15, 10, 20, 30), Speed::virtual_time);
    std::optional<PcState> s = parse_pc_state(pc_state_text(pc_state_of(tm.pc(), dead, kHostOff)), &why);
    ASSERT_TRUE(s) << why;
    // A host clock set back by an hour gives zero, not a negative time that would count the chip
    // backwards.
    EXPECT_EQ(time_away(*s, kHostOff - hours{1}), MachineTime{0});
    TestMachine next;
    power_on(next.pc(), dead, s->true_at_off, Speed::virtual_time);
    resume_pc(next.pc(), *s, MachineTime{0});
    EXPECT_EQ(rtc_read_register(next.pc().rtc, cmos::kStatusD, MachineTime{0}), 0);  // the loss, as the chip reports it
    // Zero is no month, so the date is gone as well and not only flagged as lost.
    EXPECT_EQ(rtc_read_register(next.pc().rtc, cmos::kMonth, MachineTime{0}), 0);
}

// A state with every field away from its default, the flags each way round,
// and the file as this and earlier versions write it: a field written but
// not read back, or read into another, comes back changed.
TEST(PcState, EveryFieldComesBackAsWritten) {
    // The text is compared character by character, so the order of the names, the indentation and
    // the final newline all count. Renaming a field in the writer fails here even if the reader is
    // changed to match.
    const char* const kWritten = R"({
  "chip": {
    "ahead_of_true_time_seconds": -12.625,
    "contents_lost": true,
    "host_clock_shows": "2001-02-03 04:05:06.000007",
    "hour_back_pending": false,
    "next_second_after_us": 123457,
    "registers": "052A4F7499BEE3082D52779CC1E60B30557A9FC4E90E33587DA2C7EC11365B80A5CAEF14395E83A8CDF2173C6186ABD0F51A3F6489AED3F81D42678CB1D6FB20",
    "selected": 63
  },
  "format": "centurio-pc PC state",
  "host_time_at_off": "2026-03-04 05:06:07.000250",
  "machine": "y2k-ready",
  "settings": {
    "battery": "dead",
    "model": "0xFC"
  },
  "true_time_at_off": "1999-12-31 23:59:59.999999",
  "version": 1
}
)";
    PcState s;
    s.machine = "y2k-ready";
    s.settings = {{"battery", "dead"}, {"model", "0xFC"}};
    // Each register gets its own value, so that two swapped or shifted ones are noticed. The byte
    // wraps at 256: register 7 gets 7 * 37 + 5 = 264, stored as 0x08. As 37 is odd, no value
    // repeats within 256 registers.
    for (std::size_t i = 0; i < s.chip.registers.size(); ++i)
        s.chip.registers[i] = static_cast<std::uint8_t>(i * 37 + 5);
    s.chip.selected = 0x3F;
    s.chip.contents_lost = true;
    s.chip.until_update = microseconds{123457};
    s.chip.host_clock_shows = at(2001, 2, 3, 4, 5, 6) + microseconds{7};
    // Negative means the chip is behind the true time. The fraction is five eighths, which a
    // double holds exactly, so the written text needs no rounding.
    s.chip_ahead_seconds = -12.625;
    // One microsecond before the new year: rounding up anywhere would change every part of the
    // date.
    s.true_at_off = at(1999, 12, 31, 23, 59, 59) + microseconds{999999};
    s.host_at_off = kHostOff;
    EXPECT_EQ(pc_state_text(s), kWritten);

    // In both states the two flags are opposite, so reading one into the other shows up. The lead
    // over true time is removed here, and must come back as missing and not as zero.
    PcState flipped = s;
    flipped.chip.contents_lost = false;
    flipped.chip.hour_back_pending = true;
    flipped.chip_ahead_seconds.reset();
    for (const PcState& want : {s, flipped}) {
        SCOPED_TRACE(want.chip.contents_lost ? "contents lost" : "hour back pending");
        std::string why;
        std::optional<PcState> got = parse_pc_state(pc_state_text(want), &why);
        ASSERT_TRUE(got) << why;
        EXPECT_EQ(got->machine, want.machine);
        EXPECT_EQ(got->settings, want.settings);
        EXPECT_EQ(got->chip.registers, want.chip.registers);
        EXPECT_EQ(got->chip.selected, want.chip.selected);
        EXPECT_EQ(got->chip.contents_lost, want.chip.contents_lost);
        EXPECT_EQ(got->chip.hour_back_pending, want.chip.hour_back_pending);
        EXPECT_EQ(got->chip.until_update, want.chip.until_update);
        EXPECT_EQ(got->chip.host_clock_shows, want.chip.host_clock_shows);
        EXPECT_EQ(got->chip_ahead_seconds, want.chip_ahead_seconds);
        EXPECT_EQ(got->true_at_off, want.true_at_off);
        EXPECT_EQ(got->host_at_off, want.host_at_off);
        // Writing the state again compares whole texts, which also catches a difference in a field
        // that has no check of its own above but is written out.
        EXPECT_EQ(pc_state_text(*got), pc_state_text(want));
    }
}

TEST(PcState, AStateNotWrittenWhole) {
    const std::string good = kept_text("y2k-ready");
    std::string why;
    ASSERT_TRUE(parse_pc_state(good, &why)) << why;
    // Changes one piece of a copy of the good text. If the piece is not found, the check names it,
    // and replace then throws because its position is past the end.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Most cases start from the good state, so the one change is what gets refused. The time to
    // the next second must lie between 1 and 1000000 microseconds: 0 and 1000001 are both turned
    // away.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() / 2)},
        {"another program's JSON", R"({"format": "something else", "version": 1})"},
        {"a newer version", with("\"version\": 1", "\"version\": 2")},
        {"registers short", with("\"registers\": \"", "\"registers\": \"0")},
        {"registers not hex", with("\"registers\": \"", "\"registers\": \"G")},
        {"next second now", with("\"next_second_after_us\": 300000", "\"next_second_after_us\": 0")},
        {"next second past a second", with("\"next_second_after_us\": 300000", "\"next_second_after_us\": 1000001")},
        {"no such date", with("1999-06-15 10:20:30.700000", "1999-02-30 10:20:30.700000")},
        {"machine not text", with("\"machine\": \"y2k-ready\"", "\"machine\": 7")},
    };
    for (const auto& [name, text] : cases) {
        // Without this, a reason left by the case before would hide a refusal that gives none.
        why.clear();
        EXPECT_FALSE(parse_pc_state(text, &why)) << name;
        EXPECT_FALSE(why.empty()) << name;
    }
    // A whole second to the next boundary is a state as good as any.
    EXPECT_TRUE(parse_pc_state(with("\"next_second_after_us\": 300000", "\"next_second_after_us\": 1000000"), &why))
        << why;
}

TEST(PcState, DosCannotReachTheStateFile) {
    TestMachine tm;
    const std::string kept = "kept";
    tm.put_file(kPcStateFile, kept);
    Floppy& f = tm.pc().floppy;
    // The name is tried in full, in capitals with a drive and root, and cut down to an empty base
    // with a short extension, as a DOS 8.3 name might shorten it.
    for (const char* name : {".centurio-pc-state.json", "A:\\.CENTURIO-PC-STATE.JSON", ".CEN", "A:.CEN", "\\.C"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(floppy_exists(f, name));
        // A negative result is an error, so every call that could read, replace or move the file
        // has to fail.
        EXPECT_LT(floppy_open(f, name), 0);
        EXPECT_LT(floppy_create(f, name), 0);
        EXPECT_LT(floppy_remove(f, name), 0);
        EXPECT_LT(floppy_rename(f, name, "OTHER.TXT"), 0);
    }
    // The content is compared too: a create that reported an error after emptying the file would
    // pass the checks above.
    EXPECT_EQ(tm.file(kPcStateFile), kept);
    EXPECT_FALSE(tm.has_file("OTHER.TXT"));
}

TEST(PcState, SavedWholeOverTheLastOne) {
    TestMachine tm;
    Profile p = *find_profile("y2k-ready");
    power_on(tm.pc(), p, at(1999, 6, 15, 10, 20, 30), Speed::virtual_time);
    // The old file is put there before saving, so the save has to replace something. It is not a
    // valid state, so the parse below succeeds only on the new one.
    tm.put_file(kPcStateFile, "an older state");
    ASSERT_FALSE(save_pc_state(tm.floppy_dir(), pc_state_of(tm.pc(), p, kHostOff)));
    std::string why;
    EXPECT_TRUE(parse_pc_state(tm.file(kPcStateFile), &why)) << why;
    // Nothing but the DOS files and the state is left behind.
    int files = 0;
    // Adds one for each name that begins with a dot. The state file is one of these, so a leftover
    // dot file beside it would make the count 2.
    for (const auto& e : std::filesystem::directory_iterator(tm.floppy_dir()))
        files += e.path().filename().string()[0] == '.';
    EXPECT_EQ(files, 1);
}

}  // namespace
