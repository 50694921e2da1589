// SPDX-License-Identifier: MIT
#include "dos/command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <limits>
#include <optional>
#include <thread>

#include "bios/post.h"
#include "bios/services.h"
#include "dos/century_fix.h"
#include "dos/break_and_critical_error.h"
#include "dos/clock_and_chip.h"
#include "dos/process.h"
#include "dosapi/rules.h"

namespace machine {
namespace {

// Plays the PC's boots through to the end of the boot file. Each boot runs POST, starts DOS's
// clock and takes AUTOEXEC.BAT line by line, handling a few commands itself and passing program
// files to the loader. m.halt is the shared signal: prompts and the boot file stop once it is set,
// and the outer loop reads it to choose between another boot and the end. Results gather in the
// session. A single program's run is framed by begin_program, whose marks must reach end_program
// so that it can cut that program's output from the shared logs.
constexpr int kCtrlZ = 26;
std::string upper(std::string_view s) {
    std::string out(s);
    // The unsigned char matters: toupper on a negative char is undefined.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

std::string_view trim_left(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// The boot file is opened afresh for every line and read from a byte
// position, as DOS does, so a rewrite during the run is seen.
struct BootLine {
    std::string text;
    // Where the following line starts, or the largest size_t once Ctrl-Z has ended the file.
    std::size_t next = 0;
};

// Collects bytes up to a line feed, dropping carriage returns from the text but counting them in
// next, so the caller can pass next back as the new position. "REM\r\n" read at 0 gives the text
// "REM" and next 5. No value means the file has ended; a blank line still gives one.
std::optional<BootLine> read_line(const Floppy& f, std::size_t position) {
    constexpr std::size_t kPiece = 512;
    // An earlier Ctrl-Z left this position, so bytes after it are not read.
    if (position == std::numeric_limits<std::size_t>::max()) return std::nullopt;
    BootLine line{{}, position};
    bool any = false;
    for (;;) {
        auto piece = floppy_peek(f, "AUTOEXEC.BAT", line.next, kPiece);
        if (!piece || piece->empty()) break;
        for (char byte : *piece) {
            int c = static_cast<unsigned char>(byte);
            if (c == kCtrlZ) {
                // The file ends here; a line cut short by it still runs.
                line.next = std::numeric_limits<std::size_t>::max();
                return any ? std::optional<BootLine>(line) : std::nullopt;
            }
            // Set for line ends too, which is what tells a blank line from the end of the file.
            any = true;
            line.next++;
            if (c == '\n') return line;
            if (c != '\r') line.text += static_cast<char>(c);
        }
        // A short piece is the file's tail; a last line without a line feed is still returned
        // below.
        if (piece->size() < kPiece) break;
    }
    if (!any) return std::nullopt;
    return line;
}

std::vector<std::string> split_words(std::string_view s) {
    std::vector<std::string> words;
    while (!(s = trim_left(s)).empty()) {
        std::size_t end = s.find_first_of(" \t");
        words.emplace_back(s.substr(0, end));
        s.remove_prefix(end == std::string_view::npos ? s.size() : end);
    }
    return words;
}

// The program file a command names on drive A: (named with the drive or on
// it as the current one), as DOS looks for it: NAME.COM, then NAME.EXE.
std::optional<std::string> program_file(const Floppy& f, const std::string& word, char current_drive) {
    std::string w = upper(word);
    bool on_a = current_drive == 'A';
    // The longer prefix is tried first: with "A:" first, "A:\X" would keep its backslash and be
    // refused below.
    for (std::string_view prefix : {"A:\\", "A:"})
        if (w.rfind(prefix, 0) == 0) {
            w = w.substr(prefix.size());
            on_a = true;
            break;
        }
    // Other drives, directories and wildcards are refused here, so "C:X" is not found even when A:
    // is current.
    if (!on_a || w.empty() || w.find_first_of("\\:*?") != std::string::npos) return std::nullopt;
    std::size_t dot = w.find('.');
    std::vector<std::string> names;
    if (dot == std::string::npos)
        names = {w + ".COM", w + ".EXE"};
    else if (w.substr(dot) == ".COM" || w.substr(dot) == ".EXE")
        names = {w};
    // The order of names decides: with both files present the .COM one runs. Another extension
    // left the list empty and finds nothing.
    for (const std::string& name : names)
        if (floppy_exists(f, "A:\\" + name)) return "A:\\" + name;
    return std::nullopt;
}

// "A:" or "C:" alone changes the current drive; C: stands for a hard disk
// that holds nothing of the test's. Other drives are not fitted.
bool change_drive(DosMachine& m, const std::string& word) {
    if (word.size() != 2 || word[1] != ':') return false;
    char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    if (drive == 'A' || drive == 'C')
        m.floppy.current_drive = drive;
    else
        bios_teletype(m, "Invalid drive\r\n");
    // True means the line was dealt with, even for a drive that is not fitted, so the caller does
    // not add its own error message.
    return true;
}

// A line typed at a prompt, echoed; Enter ends it. Empty once the machine halts.
std::string typed_line(DosMachine& m) {
    std::string line;
    while (m.halt == Halt::none) {
        Registers r;
        r.ax = 0x0000;
        bios_int16(m, r);
        // The wait for a key can itself halt the machine; the registers are then not taken as a
        // key.
        if (m.halt != Halt::none) break;
        char c = static_cast<char>(r.al());
        if (c == '\r') break;
        if (c == '\b') {
            if (!line.empty()) {
                line.pop_back();
                // Steps back, blanks the character and steps back again.
                bios_teletype(m, "\b \b");
            }
        } else if (c >= ' ' && line.size() < dosapi::kEntryLength) {
            // Characters past the length limit and control codes are dropped without an echo, so
            // the screen shows just what the line holds.
            line += c;
            bios_teletype(m, std::string(1, c));
        }
    }
    bios_teletype(m, "\r\n");
    return line;
}

// What COMMAND.COM does at boot when there is no boot file: it shows the
// date and the time and asks for new ones; Enter keeps them.
void ask_date_and_time(DosMachine& m) {
    DosDate d = dos_get_date(m.dos_clock, now(m.clock));
    char text[dosapi::kDateLineSize];
    dosapi::date_line(text, {static_cast<std::uint16_t>(d.year), static_cast<std::uint8_t>(d.month),
                             static_cast<std::uint8_t>(d.day)});
    bios_teletype(m, "\r\n");
    bios_teletype(m, text);
    while (m.halt == Halt::none) {
        bios_teletype(m, dosapi::kEnterDate);
        std::string line = typed_line(m);
        // The halt is tested as well, so a line cut short by it is not taken as an entry.
        if (trim_left(line).empty() || m.halt != Halt::none) break;
        dosapi::DateEntry entry{};
        // The text must parse and DOS must accept the date; failing either shows the error and
        // asks again.
        if (dosapi::parse_date(line.c_str(), &entry) && dos_set_date(m, {entry.year, entry.month, entry.day})) break;
        bios_teletype(m, dosapi::kInvalidDate);
    }
    if (m.halt != Halt::none) return;
    // Read only after the date prompt, so the time spent typing there is counted.
    DosTime t = dos_get_time(m.dos_clock, now(m.clock));
    char time_text[dosapi::kTimeLineSize];
    dosapi::time_line(time_text, {static_cast<std::uint8_t>(t.hour), static_cast<std::uint8_t>(t.minute),
                                  static_cast<std::uint8_t>(t.second), static_cast<std::uint8_t>(t.hundredths)});
    bios_teletype(m, time_text);
    while (m.halt == Halt::none) {
        bios_teletype(m, dosapi::kEnterTime);
        std::string line = typed_line(m);
        if (trim_left(line).empty() || m.halt != Halt::none) break;
        dosapi::TimeEntry entry{};
        if (dosapi::parse_time(line.c_str(), &entry) &&
            dos_set_time(m, {entry.hour, entry.minute, entry.second, entry.hundredth}))
            break;
        bios_teletype(m, dosapi::kInvalidTime);
    }
}

// A program ended by Ctrl-C: COMMAND.COM asks whether the batch file goes on.
bool keep_batch_going(DosMachine& m) {
    // Asks until Y or N in either case is pressed; a halt during the wait counts as stopping the
    // batch.
    for (;;) {
        bios_teletype(m, "Terminate batch job (Y/N)? ");
        Registers key;
        bios_int16(m, key);
        if (m.halt != Halt::none) return false;
        char c = static_cast<char>(std::toupper(key.al()));
        if (key.al() >= 0x20 && key.al() < 0x7F) bios_teletype(m, std::string(1, static_cast<char>(key.al())));
        bios_teletype(m, "\r\n");
        if (c == 'Y') return false;
        if (c == 'N') return true;
    }
}

}  // namespace

void run_boot_file(DosMachine& m, Session& session) {
    bool echo = true;
    std::size_t position = 0;
    // The test can leave no boot file for a moment (the rebuilt one not yet
    // renamed into place); the date asked for then shows where the clock is.
    m.floppy.current_drive = 'A';
    if (!floppy_exists(m.floppy, "A:\\AUTOEXEC.BAT")) return ask_date_and_time(m);
    while (m.halt == Halt::none) {
        auto line = read_line(m.floppy, position);
        if (!line) return;
        // Moved on before the line runs: if a program rewrites the boot file, reading resumes at
        // this byte offset in the new contents.
        position = line->next;
        std::string_view text = trim_left(line->text);
        bool quiet = !text.empty() && text.front() == '@';
        if (quiet) text.remove_prefix(1);
        trace(m, {TraceKind::batch_line, 0, 0, nullptr, line->text});
        // The @ hides its own line only, while echo holds for the lines after it.
        if (echo && !quiet)
            bios_teletype(m, std::string(1, m.floppy.current_drive) + ":\\>" + std::string(text) + "\r\n");
        std::vector<std::string> words = split_words(text);
        if (words.empty()) continue;
        std::string command = upper(words[0]);
        if (command == "REM") continue;
        if (command == "ECHO") {
            // The trimmed copy is for recognising ON, OFF and nothing. Printed text keeps its
            // spacing after one separator: "ECHO  hi" shows " hi".
            std::string rest(trim_left(text.substr(4)));
            if (upper(rest) == "OFF")
                echo = false;
            else if (upper(rest) == "ON")
                echo = true;
            else if (rest.empty())
                bios_teletype(m, echo ? "ECHO is on\r\n" : "ECHO is off\r\n");
            else
                bios_teletype(m, std::string(text.substr(5)) + "\r\n");
            continue;
        }
        if (change_drive(m, words[0])) continue;
        auto file = program_file(m.floppy, words[0], m.floppy.current_drive);
        // Without a loader even a file that exists ends as a bad command.
        if (file && m.loader != nullptr) {
            std::vector<std::string> args{*file};
            args.insert(args.end(), words.begin() + 1, words.end());
            std::string command_line = args[0];
            for (std::size_t i = 1; i < args.size(); ++i) command_line += " " + args[i];
            trace(m, {TraceKind::program_start, 0, 0, nullptr, command_line});
            // Reset for each program, or an earlier Ctrl-C would bring up the batch question again
            // after this one.
            m.termination = kTerminatedNormally;
            // The test is CENTRIO's runs; the floppy's other programs around it
            // are kept apart, and one that crashes ends the run as CENTRIO would.
            const bool test = *file == "A:\\CENTRIO.EXE";
            if (test && m.on_program_start != nullptr) m.on_program_start(m);
            // Loading time passes before the program starts, so its first look at the clock
            // already includes it.
            pass_time(m.clock, load_time_of(m.floppy, args[0], m.dos_config.load_time, m.dos_config.load_time_per_kib));
            ProgramRun run = m.loader->run(m, args);
            // A load error counts only while the machine runs; with a halt the run is recorded
            // below like one that ended.
            if (run.load_error != 0 && m.halt == Halt::none) {
                // Nothing of it ran; the boot file goes on, as at a bad command.
                if (test) session.not_loaded = Session::NotLoaded{args[0], run.load_error};
                trace(m, {TraceKind::program_refused, 0, 0, nullptr,
                          args[0] + ": DOS error " + std::to_string(run.load_error)});
                bios_teletype(m, dosapi::exec_error_line(run.load_error));
                continue;
            }
            trace(m, {TraceKind::program_end, static_cast<int>(run.end), run.exit_status});
            if (run.end == RunEnd::exited) pass_time(m.clock, m.dos_config.screen_copy_time);
            // Kept in a local because run is moved from in the next statement.
            const bool crashed = run.end == RunEnd::crashed;
            (test || crashed ? session.runs : session.other_runs).push_back(std::move(run));
            if (crashed) return;
            // The question comes last in the condition, so it is asked only after a Ctrl-C on a
            // machine still running.
            if (m.halt == Halt::none && m.termination == kTerminatedByBreak && !keep_batch_going(m)) return;
            continue;
        }
        bios_teletype(m, "Bad command or file name\r\n");
    }
}

void boot_to_dos(DosMachine& m) {
    trace(m, {TraceKind::post_begin});
    bios_post(m);
    trace(m, {TraceKind::post_end});
    install_dos_vectors(m);
    // The floppy's DOS greets as it starts, before its clock and boot file.
    bios_teletype(m, "\r\nCentDOS\r\n");
    m.in_critical_error = false;
    m.break_on = m.dos_config.break_default;
    // A break pressed before this point must not reach the first program of the new boot.
    m.keyboard.break_pressed.store(false);
    // Must come before dos_boot_clock. With century 19 and year 05 in the chip, DOS would refuse
    // 1905 and start in 1980; once the fix has written 20, it starts in 2005.
    if (m.dos_config.century_fix_installed) {
        run_century_fix(m);
        trace(m, {TraceKind::century_fix_end});
    }
    dos_boot_clock(m);
    trace(m, {TraceKind::dos_clock_start});
}

// What DOS held in memory is gone with the power; the disk and its counts stay.
void power_back_on(DosMachine& m, Session& session) {
    // Recorded first, before the files are closed and the power is cycled, so the entry shows the
    // state at the cut.
    session.power_cuts.push_back(
        {m.power.last_cut, m.floppy.faults.operations, m.floppy.faults.last_op, m.floppy.faults.written});
    floppy_close_all(m.floppy);
    trace(m, {TraceKind::power_cut});
    power_cycle(m);
    trace(m, {TraceKind::power_back});
    // Only the rules survive; the date and time are blank until the next boot reads the chip.
    m.dos_clock = DosClock{m.dos_clock.rules};
    m.scan_pending = false;
    m.program_exited = false;
    m.exit_status = 0;
    m.child_status = 0;
}

Session boot_until_done(DosMachine& m, int max_boots) {
    Session session;
    boot_until_done(m, session, max_boots);
    return session;
}

void boot_until_done(DosMachine& m, Session& session, int max_boots) {
    for (;;) {
        // Tested before counting: with a limit of 1, one boot runs, and only a restart or power
        // cut after it sets the flag.
        if (session.boots == max_boots) {
            session.boot_limit_reached = true;
            return;
        }
        session.boots++;
        trace(m, {TraceKind::boot, session.boots});
        boot_to_dos(m);
        run_boot_file(m, session);
        // Only a cut brings the power back; a power-off without one ends the session below.
        if (m.halt == Halt::power_off && m.power.cut) {
            power_back_on(m, session);
            continue;
        }
        if (m.halt != Halt::restart) return;
    }
}

RunEnd run_end_of(const DosMachine& m) {
    switch (m.halt) {
    case Halt::restart:
        return RunEnd::restart;
    case Halt::keys_exhausted:
        return RunEnd::keys_exhausted;
    case Halt::power_off:
        return RunEnd::power_off;
    case Halt::crashed:
        return RunEnd::crashed;
    // A machine that has not halted falls here: the program simply ended.
    default:
        return RunEnd::exited;
    }
}

StreamMarks begin_program(DosMachine& m, ProgramRun& run, const std::vector<std::string>& args, bool outermost) {
    for (std::size_t i = 0; i < args.size(); ++i) run.command_line += (i ? " " : "") + args[i];
    // A child program shares its parent's logs, so only the outermost one clears them; the marks
    // returned tell their texts apart.
    if (outermost) {
        m.out = StreamLog{};
        m.err = StreamLog{};
        m.program_exited = false;
        m.exit_status = 0;
    }
    return {m.out.length, m.err.length};
}

void end_program(DosMachine& m, ProgramRun& run, StreamMarks from, bool crashed) {
    // The caller's crashed flag outranks the halt state.
    run.end = crashed ? RunEnd::crashed : run_end_of(m);
    run.exit_status = m.program_exited ? m.exit_status : 0;
    run.out.assign(m.out.text.data() + from.out, m.out.length - from.out);
    run.err.assign(m.err.text.data() + from.err, m.err.length - from.err);
    // Cleared so this exit is not counted again for the program that ends next.
    m.program_exited = false;
}

// Runs the program on its own thread while the caller's thread calls while_running about every 10
// ms. If that throws, stop must make the program return, since the join waits for it.
void run_program_beside(const std::function<void()>& program, const std::function<void()>& while_running,
                        const std::function<void()>& stop) {
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread cpu([&] {
        try {
            program();
        } catch (...) {
            // An exception leaving the thread would end the whole process, so it is carried over
            // and rethrown after the join.
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) {
        try {
            while_running();
        } catch (...) {
            stop();
            cpu.join();
            throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cpu.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace machine
