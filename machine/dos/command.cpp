#include "dos/command.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

#include "bios/post.h"
#include "bios/services.h"
#include "dos/century_fix.h"

namespace machine {
namespace {

constexpr int kCtrlZ = 26;
std::string upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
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
    std::size_t next = 0;
};

std::optional<BootLine> read_line(const Floppy& f, std::size_t position) {
    constexpr std::size_t kPiece = 512;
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
            any = true;
            line.next++;
            if (c == '\n') return line;
            if (c != '\r') line.text += static_cast<char>(c);
        }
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

bool is_program_name(const std::string& word) {
    std::string w = upper(word);
    for (std::string_view prefix : {"A:\\", "A:"})
        if (w.rfind(prefix, 0) == 0) {
            w = w.substr(prefix.size());
            break;
        }
    return w == "CENTRIO" || w == "CENTRIO.EXE";
}

}  // namespace

void run_boot_file(DosMachine& m, Session& session) {
    bool echo = true;
    std::size_t position = 0;
    while (m.halt == Halt::none) {
        auto line = read_line(m.floppy, position);
        if (!line) return;
        position = line->next;
        std::string_view text = trim_left(line->text);
        bool quiet = !text.empty() && text.front() == '@';
        if (quiet) text.remove_prefix(1);
        trace(m, {TraceKind::batch_line, 0, 0, nullptr, line->text});
        if (echo && !quiet) bios_teletype(m, "A:\\>" + std::string(text) + "\r\n");
        std::vector<std::string> words = split_words(text);
        if (words.empty()) continue;
        std::string command = upper(words[0]);
        if (command == "REM") continue;
        if (command == "ECHO") {
            std::string rest(trim_left(text.substr(4)));
            if (upper(rest) == "OFF") echo = false;
            else if (upper(rest) == "ON") echo = true;
            else if (rest.empty()) bios_teletype(m, echo ? "ECHO is on\r\n" : "ECHO is off\r\n");
            else bios_teletype(m, std::string(text.substr(5)) + "\r\n");
            continue;
        }
        if (is_program_name(words[0]) && floppy_exists(m.floppy, "CENTRIO.EXE") && m.loader != nullptr) {
            std::vector<std::string> args{"A:\\CENTRIO.EXE"};
            args.insert(args.end(), words.begin() + 1, words.end());
            std::string command_line = args[0];
            for (std::size_t i = 1; i < args.size(); ++i) command_line += " " + args[i];
            trace(m, {TraceKind::program_start, 0, 0, nullptr, command_line});
            session.runs.push_back(m.loader->run(m, args));
            trace(m, {TraceKind::program_end, static_cast<int>(session.runs.back().end), session.runs.back().exit_status});
            if (session.runs.back().end == RunEnd::crashed) return;
            continue;
        }
        bios_teletype(m, "Bad command or file name\r\n");
    }
}

void boot_to_dos(DosMachine& m) {
    trace(m, {TraceKind::post_begin});
    bios_post(m);
    trace(m, {TraceKind::post_end});
    if (m.century_fix_installed) {
        run_century_fix(m);
        trace(m, {TraceKind::century_fix_end});
    }
    dos_boot_clock(m);
    trace(m, {TraceKind::dos_clock_start});
}

// What DOS held in memory is gone with the power; the disk and its counts stay.
void power_back_on(DosMachine& m, Session& session) {
    session.power_cuts.push_back({m.power.last_cut, m.floppy.faults.operations, m.floppy.faults.last_op, m.floppy.faults.written});
    floppy_close_all(m.floppy);
    trace(m, {TraceKind::power_cut});
    power_cycle(m);
    trace(m, {TraceKind::power_back});
    m.dos = DosClock{m.dos.rules};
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
        if (session.boots == max_boots) {
            session.boot_limit_reached = true;
            return;
        }
        session.boots++;
        trace(m, {TraceKind::boot, session.boots});
        boot_to_dos(m);
        run_boot_file(m, session);
        if (m.halt == Halt::power_off && m.power.cut) {
            power_back_on(m, session);
            continue;
        }
        if (m.halt != Halt::restart) return;
    }
}

RunEnd run_end_of(const DosMachine& m) {
    switch (m.halt) {
    case Halt::restart: return RunEnd::restart;
    case Halt::keys_exhausted: return RunEnd::keys_exhausted;
    case Halt::power_off: return RunEnd::power_off;
    default: return RunEnd::exited;
    }
}

}  // namespace machine
