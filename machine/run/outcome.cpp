// SPDX-License-Identifier: MIT
#include "run/outcome.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "bios/post.h"
#include "dos/process.h"
#include "dosapi/dosapi.h"
#include "pc/machine.h"
#include "text/date_time.h"
#include "text/spaces.h"

namespace machine {
namespace {

std::string look_of(const std::string& text) {
    if (text == "Pass") return "pass";
    if (text == "Fail") return "fail";
    if (text.starts_with("N/A")) return "n/a";
    if (text == "Testing...") return "testing";
    if (text == "Could not be tested again") return "not-retested";
    if (text.empty()) return "blank";
    return "other";
}

// The lines of a stream the program wrote, without its own banners.
std::vector<std::string> message_lines(const std::string& text) {
    static constexpr std::array<std::string_view, 5> kBanners = {"Starting Centurio...", "Continuing with 2nd part",
                                                                 "Waiting for system date", "Resetting PC...",
                                                                 "Continuing Centurio..."};
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string piece = text.substr(start, end - start);
        if (!piece.empty() && piece.back() == '\r') piece.pop_back();
        piece = trimmed(piece);
        bool banner = std::any_of(kBanners.begin(), kBanners.end(),
                                  [&](std::string_view b) { return piece.find(b) != std::string::npos; });
        if (!piece.empty() && !banner) lines.push_back(piece);
        start = end + 1;
    }
    return lines;
}

// What the program said beyond its banners: the message a part that stopped
// early leaves. A file message goes to standard output and its reason (as
// perror gives it) to standard error, so the two are put back together.
std::string message_of(const ProgramRun& run) {
    std::vector<std::string> out = message_lines(run.out);
    std::vector<std::string> err = message_lines(run.err);
    std::string message;
    auto add = [&](const std::string& piece) { message += (message.empty() ? "" : "; ") + piece; };
    // Equal counts are taken as pairs by position: "Cannot open X" and ": No such file" become
    // "Cannot open X: No such file", and a reason without the colon gets a space instead. Two
    // empty streams also land here and give an empty message, which decide_outcome reads as
    // nothing said. With unequal counts no pairing can be known, so all output lines come first,
    // then the error lines.
    if (out.size() == err.size()) {
        for (std::size_t i = 0; i < out.size(); ++i) add(out[i] + (err[i].starts_with(":") ? "" : " ") + err[i]);
        return message;
    }
    for (const std::string& piece : out) add(piece);
    for (const std::string& piece : err) add(piece);
    return message;
}

// The parts are told apart only by a space in the command line: the second part is started with
// something after the program's name.
bool is_second_part(const ProgramRun& run) { return run.command_line.find(' ') != std::string::npos; }

// The last run is a second part that an earlier one, cut off by the power,
// began: the first part in between would have started the test afresh.
bool second_part_again(const Session& s) {
    if (s.runs.size() < 2 || !is_second_part(s.runs.back())) return false;
    const ProgramRun& before = s.runs[s.runs.size() - 2];
    return is_second_part(before) && before.end == RunEnd::power_off;
}

// Why the test found the year 2000 already there: a start the self test
// carries over midnight looks like a start before 2000 that was refused.
std::string why_past_1999(const Machine& m) {
    using namespace std::chrono;
    const std::string only = "the test runs only on a date before 2000";
    if (m.pc.resumed)
        return "the PC kept on this floppy had its clock in 2000 or later, and " + only + "; give --start for a new PC";
    const TrueTime y2k{sys_days{year{2000} / January / 1}};
    const std::string start = "the start " + start_text(m.power_on);
    if (m.power_on >= y2k) return start + " is not before 2000, and " + only;
    const auto post_hundredths = duration_cast<milliseconds>(m.bios.config.post_time).count() / 10;
    char post_text[32];
    if (post_hundredths % 100 == 0)
        std::snprintf(post_text, sizeof post_text, "%lld s", static_cast<long long>(post_hundredths / 100));
    else
        std::snprintf(post_text, sizeof post_text, "%.2f s", static_cast<double>(post_hundredths) / 100);
    const std::string post = post_text;
    if (m.power_on + m.bios.config.post_time >= y2k)
        return start + " is before 2000, but the power-on self test (POST) takes " + post +
               ", which took the clock into 2000 before DOS started; " + only +
               ", so start a minute or more before midnight";
    return "the clock passed into 2000 after " + start +
           ", before the test read the date (the power-on self test takes " + post +
           " and the test waits out the last 5 s of a day); " + only;
}

// A refusal, and why, from the screen that gave it.
void tell_refusal(RunOutcome& o, const Machine& m) {
    o.outcome = Outcome::refused;
    if (m.screens_seen.last == SeenScreens::Screen::refused_past_1999) {
        o.detail = "past-1999";
        o.reason = why_past_1999(m);
    } else if (m.screens_seen.last == SeenScreens::Screen::refused_chip) {
        o.detail = "chip-year";
        o.reason = "the clock chip would not keep the date the test sets, so nothing could be tested";
    } else {
        o.reason = "the program refused to run the test";
    }
}

}  // namespace

const char* outcome_name(Outcome o) {
    switch (o) {
    case Outcome::completed:
        return "completed";
    case Outcome::quit:
        return "quit";
    case Outcome::refused:
        return "refused";
    case Outcome::stopped:
        return "stopped";
    case Outcome::not_run:
        return "not-run";
    case Outcome::interrupted:
        return "interrupted";
    case Outcome::keys_exhausted:
        return "keys-exhausted";
    case Outcome::crashed:
        return "crashed";
    }
    return "?";
}

const std::array<ResultFlag, 5>& result_flags() {
    // The table is in bit order, which is not the screen's order: bit 0 belongs to row 8 and bit 1
    // to row 6. The row numbers must agree with those decide_outcome gives the grid, 6 + 2 * i.
    static const std::array<ResultFlag, 5> flags{{
        {0, "CMOSRol", 8, "the clock chip did not roll over to 1 January 2000"},
        {1, "BIOSAccept", 6, "the DOS date did not reach the year 2000"},
        {2, "BIOSFix", 12, "after the restart the chip's year was not 2000: the BIOS left the invalid date"},
        {3, "BIOSLeap", 14, "the DOS date did not roll over to 29 February 2000"},
        {4, "CMOSLeap", 18, "the clock chip did not roll over to 29 February 2000"},
    }};
    return flags;
}

std::vector<std::string> failed_flags(int exit_status) {
    std::vector<std::string> names;
    for (const ResultFlag& f : result_flags())
        if (exit_status >> f.bit & 1) names.emplace_back(f.name);
    return names;
}

int exit_status_of(const RunOutcome& o, const Session& s) {
    switch (o.outcome) {
    case Outcome::not_run:
        return 66;
    case Outcome::keys_exhausted:
        return 65;
    case Outcome::crashed:
        return 70;
    case Outcome::interrupted:
        return 130;
    default:
        break;
    }
    if (!s.runs.empty() && s.runs.back().end == RunEnd::power_off) return 67;
    switch (o.outcome) {
    case Outcome::completed:
        return o.results_status.value_or(0);
    case Outcome::refused:
        return kStatusRefused;
    case Outcome::quit:
        return kStatusQuit;
    default:
        break;
    }
    // The PC restarted into no second part, or the first part could not
    // restart it and asked for a restart by hand.
    if (o.restart_failed || (!s.runs.empty() && s.runs.back().end == RunEnd::restart)) return kStatusRestartFailed;
    return kStatusStopped;
}

namespace {

// The floppy holds plain files only: a name there that is something else is
// said as what it is, not as a file that is missing.
std::string missing(const Machine& m, const char* dos_name) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(floppy_root(m.floppy), ec)) {
        std::string name = entry.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name != dos_name) continue;
        const std::string said = "the floppy's " + entry.path().filename().string();
        const auto type = entry.symlink_status(ec).type();
        if (type == std::filesystem::file_type::symlink)
            return said + " is a symbolic link; the floppy takes plain files only";
        if (type == std::filesystem::file_type::fifo) return said + " is a FIFO (named pipe), not a file";
        if (type == std::filesystem::file_type::directory) return said + " is a directory, not a file";
        return said + " is not a plain file";
    }
    return std::string("the floppy has no ") + dos_name;
}

}  // namespace

// Whether the floppy's boot file holds the block as the first part leaves it
// for the second: the sign that the person went on past the welcome screen.
bool boot_file_armed(const Machine& m) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(floppy_root(m.floppy), ec)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        if (name != "AUTOEXEC.BAT" || !entry.is_regular_file(ec)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses keep this from being read as a function declaration. A file that
        // cannot be opened gives empty text and so counts as not armed.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("ECHO Continuing Centurio...") != std::string::npos;
    }
    return false;
}

std::string why_nothing_ran(const Machine& m, const Session& s) {
    if (s.not_loaded) {
        const std::string& program = s.not_loaded->program;
        if (s.not_loaded->error == doserr::kInsufficientMemory)
            return program + " does not fit in the PC's memory; DOS would not load it";
        if (s.not_loaded->error != doserr::kInvalidFormat) return program + " could not be read; DOS would not load it";
        auto file = read_program_file(m.floppy, program);
        std::string said = program + " is damaged";
        if (std::string why = file ? program_file_damage(*file) : ""; !why.empty()) said.append(": ").append(why);
        return said.append("; DOS refuses to load it (invalid format)");
    }
    auto boot_file = floppy_find(m.floppy, "AUTOEXEC.BAT");
    if (!boot_file) return missing(m, "AUTOEXEC.BAT");
    if (!floppy_find(m.floppy, "CENTRIO.EXE")) return missing(m, "CENTRIO.EXE");
    std::ifstream in(*boot_file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.find("REM ----- Start of Centurio -----") == std::string::npos)
        return "AUTOEXEC.BAT holds no Centurio block and starts no CENTRIO";
    return "AUTOEXEC.BAT starts no CENTRIO";
}

namespace {

constexpr const char* kFirstPartStopped = "the first part ended without restarting the PC";

// The grid and advice as the screens showed them, and the results character
// the last run was given.
RunOutcome what_the_screens_showed(const Machine& m, const Session& s) {
    RunOutcome o;
    const SeenScreens& seen = m.screens_seen;
    if (seen.grid_shown)
        for (std::size_t i = 0; i < kGridLabels.size(); ++i) {
            std::string text(seen.grid_text[i].data());
            o.grid.push_back({6 + 2 * static_cast<int>(i), kGridLabels[i], look_of(text), text});
        }
    for (const GridRow& row : o.grid)
        if (row.look == "not-retested")
            for (const ResultFlag& f : result_flags())
                if (f.grid_row == row.row) o.not_retested.emplace_back(f.name);
    o.resumed = (seen.grid_shown && seen.grid_resumed) || second_part_again(s);
    for (int i = 0; i < seen.advice_lines; ++i) o.advice.emplace_back(seen.advice[static_cast<std::size_t>(i)].data());
    for (const ProgramRun& run : s.runs) {
        std::size_t space = run.command_line.find(' ');
        if (space != std::string::npos && space + 1 < run.command_line.size())
            o.results_character = run.command_line[space + 1];
    }
    return o;
}

// A last run that did not exit: the key script, a crash, a restart into
// nothing, or the power.
void tell_run_not_exited(RunOutcome& o, const Session& s, const ProgramRun& last, const std::string& crash_message) {
    switch (last.end) {
    case RunEnd::keys_exhausted:
        o.outcome = Outcome::keys_exhausted;
        return;
    case RunEnd::crashed:
        o.outcome = Outcome::crashed;
        o.detail = crash_message.empty() ? "the program's process ended abnormally" : crash_message;
        return;
    case RunEnd::restart:
        o.outcome = Outcome::stopped;
        o.detail = s.boot_limit_reached
                       ? "the machine kept restarting; stopped after " + std::to_string(s.boots) + " boots"
                       : "the PC restarted, but the boot file started no second part";
        return;
    default:
        o.outcome = Outcome::stopped;
        o.detail = "the power was cut and nothing ran after it came back";
        return;
    }
}

// The program says itself how a test that did not complete ended; its
// screens and messages say why. False for a status of the results.
bool told_by_own_status(RunOutcome& o, const Machine& m, const ProgramRun& last, const std::string& message) {
    switch (last.exit_status) {
    case kStatusRefused:
        tell_refusal(o, m);
        return true;
    case kStatusQuit:
        o.outcome = Outcome::quit;
        return true;
    case kStatusStopped:
    case kStatusRestartFailed:
        o.outcome = Outcome::stopped;
        o.restart_failed = last.exit_status == kStatusRestartFailed;
        o.detail = !message.empty()       ? message
                   : o.restart_failed     ? "the first part armed the boot file, but the PC was not restarted"
                   : is_second_part(last) ? "the second part ended before its results were shown"
                                          : kFirstPartStopped;
        return true;
    default:
        return false;
    }
}

// A status of the results: a completed test, or a program that does not
// tell a test that did not complete from one that did.
void tell_results_status(RunOutcome& o, const Machine& m, const ProgramRun& last, const std::string& message) {
    const SeenScreens& seen = m.screens_seen;
    const bool refusal_shown =
        seen.last == SeenScreens::Screen::refused_past_1999 || seen.last == SeenScreens::Screen::refused_chip;
    if (refusal_shown) {
        tell_refusal(o, m);
    } else if (is_second_part(last)) {
        // The grid's own prompt comes only after the real time is back; the
        // screen at the end is not asked, as the boot file may write over it.
        bool finished = seen.grid_finished;
        o.outcome = finished ? Outcome::completed : Outcome::stopped;
        if (!finished)
            o.detail = message.empty() ? "the second part ended before its results were shown" : message;
        else if (!message.empty())
            o.detail = message;
    } else if (message.empty() && boot_file_armed(m)) {
        // Past the welcome screen and armed, yet the PC was never restarted:
        // a RESET.COM that returned, say.
        o.outcome = Outcome::stopped;
        o.detail = "the first part armed the boot file, but the PC was not restarted";
        o.restart_failed = true;
    } else if (seen.last == SeenScreens::Screen::welcome && message.empty()) {
        o.outcome = Outcome::quit;
    } else {
        o.outcome = Outcome::stopped;
        o.detail = message.empty() ? kFirstPartStopped : message;
    }
}

}  // namespace

RunOutcome decide_outcome(const Machine& m, const Session& s, bool interrupted, const std::string& crash_message) {
    RunOutcome o = what_the_screens_showed(m, s);
    if (interrupted) {
        o.outcome = Outcome::interrupted;
        return o;
    }
    if (s.runs.empty()) {
        o.outcome = Outcome::not_run;
        o.detail = why_nothing_ran(m, s);
        return o;
    }
    const ProgramRun& last = s.runs.back();
    if (last.end != RunEnd::exited) {
        tell_run_not_exited(o, s, last, crash_message);
        return o;
    }
    o.results_status = last.exit_status;
    const std::string message = message_of(last);
    if (!told_by_own_status(o, m, last, message)) tell_results_status(o, m, last, message);
    return o;
}

}  // namespace machine
