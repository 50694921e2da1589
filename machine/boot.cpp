/*
 * Takes the machine through switching on, the BIOS start and the boot file. power_on loads a
 * profile and has to come before run_boots, which calls post at the start of each boot and then
 * interprets AUTOEXEC.BAT line by line until the file ends, a program asks for a restart or the
 * session has to stop. The Machine's clock, chip and floppy carry over from one boot to the next,
 * while echo and the file position start afresh.
 */
#include "boot.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>

namespace machine {
namespace {

using namespace std::chrono;

constexpr int kCtrlZ = 26;
// A real boot takes a while; the machine clock runs on through it.
constexpr MachineTime kBootTime = seconds(6);

std::string upper(std::string_view s) {
    std::string out(s);
    // The parameter is unsigned char because toupper is undefined for the negative values a plain
    // char can hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trim_left(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// The boot file is opened afresh for every line and read from a byte
// position, as DOS does, so a rewrite during the run is seen.
struct BootLine {
    std::string text;
    // Byte offset where the following read starts, or the largest size_t once Ctrl-Z has ended the
    // file.
    std::size_t next = 0;
};

// Counts raw bytes, CR and LF included, so that next is a file offset: "REM\r\n" read at 0 gives
// the text REM and next 5.
std::optional<BootLine> read_line(const Floppy& f, std::size_t position) {
    if (position == std::numeric_limits<std::size_t>::max()) return std::nullopt;
    auto host = floppy_find(f, "AUTOEXEC.BAT");
    if (!host) return std::nullopt;
    std::ifstream in(*host, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(position));
    BootLine line{{}, position};
    int c = 0;
    bool any = false;
    while ((c = in.get()) != EOF) {
        if (c == kCtrlZ) {
            // The file ends here; a line cut short by it still runs.
            line.next = std::numeric_limits<std::size_t>::max();
            break;
        }
        any = true;
        line.next++;
        if (c == '\n') break;
        if (c != '\r') line.text += static_cast<char>(c);
    }
    // A blank line still counts as read, because its newline sets any; only the end of the file or
    // Ctrl-Z with no byte before it gives nothing.
    if (!any) return std::nullopt;
    return line;
}

std::vector<std::string> split_words(std::string_view s) {
    std::vector<std::string> words;
    while (!(s = trim_left(s)).empty()) {
        std::size_t end = s.find_first_of(" \t");
        words.emplace_back(s.substr(0, end));
        // The last word may have no blank after it; end is then npos, and remove_prefix may not go
        // beyond the view's size.
        s.remove_prefix(end == std::string_view::npos ? s.size() : end);
    }
    return words;
}

bool is_program_name(const std::string& word) {
    std::string w = upper(word);
    // The longer prefix is tried first: taking A: off A:\CENTRIO would leave \CENTRIO, which
    // matches neither name.
    for (std::string_view prefix : {"A:\\", "A:"})
        if (w.rfind(prefix, 0) == 0) {
            w = w.substr(prefix.size());
            break;
        }
    return w == "CENTRIO" || w == "CENTRIO.EXE";
}

}  // namespace

void tty_write(Video& v, std::string_view text) {
    for (char c : text) {
        if (c == '\r') {
            v.cursor_x = 0;
        } else if (c == '\n') {
            // The column stays, so a new line at the left edge takes "\r\n".
            v.cursor_y++;
        } else {
            cell_at(v.cells, v.cursor_x, v.cursor_y).character = static_cast<std::uint8_t>(c);
            if (++v.cursor_x == kColumns) {
                v.cursor_x = 0;
                v.cursor_y++;
            }
        }
        if (v.cursor_y == kRows) {
            // One character moves the cursor down one row at most, so a single scroll brings it
            // back. The new blank row takes the attribute found in the old bottom row at the
            // cursor's column.
            std::uint8_t attribute = cell_at(v.cells, v.cursor_x, kRows - 1).attribute;
            std::copy(v.cells.begin() + kColumns, v.cells.end(), v.cells.begin());
            std::fill(v.cells.end() - kColumns, v.cells.end(), Cell{' ', attribute});
            v.cursor_y = kRows - 1;
        }
    }
    v.generation.fetch_add(1, std::memory_order_relaxed);
}

void power_on(Machine& m, const Profile& p, TrueTime start, Speed speed) {
    // The clock comes first, as rtc_power_on below is given its time.
    m.clock = make_clock(speed);
    m.power_on = start;
    m.bios.model = p.model;
    m.bios.release_date = p.release_date;
    m.bios.century_register = p.century_register;
    m.rtc = Rtc{};
    m.rtc.kind = p.chip;
    m.rtc.year00_common = p.chip_year00_common;
    m.rtc.century_register = p.century_register;
    if (p.chip != ChipKind::none) rtc_power_on(m.rtc, start, p.century_register, now(m.clock));
    m.dos = DosClock{};
    m.dos.rules = p.dos;
}

void post(Machine& m, const Profile& p) {
    advance(m.clock, kBootTime);
    // Read after the boot time has passed and used for every chip access and for dos_start, so
    // that they agree on one moment.
    MachineTime t = now(m.clock);
    m.video.cells.fill(Cell{' ', 0x07});
    m.video.cursor_x = m.video.cursor_y = 0;
    m.video.cursor_shape = CursorShape::normal;
    m.video.generation.fetch_add(1, std::memory_order_relaxed);

    // Date and time fall back separately: a valid chip reading of 1900-01-01 08:30:00, left
    // unrepaired, gives DOS 1980-01-04 08:30:00.
    DosDate date{1980, 1, 4};
    DosTime time{};
    if (p.chip != ChipKind::none) {
        RtcDateTime chip = rtc_read_datetime(m.rtc, p.century_register, t);
        // The classic repair: a year below 80 in century 19 can only mean 20xx.
        if (p.post_repairs_century && chip.valid && chip.century == 19 && chip.year < 80) {
            // 0x20 is century 20 in BCD, meant to turn 1900 into 2000. Reading again takes what
            // the chip then holds instead of assuming it.
            rtc_write_register(m.rtc, p.century_register, 0x20, t);
            chip = rtc_read_datetime(m.rtc, p.century_register, t);
        }
        DosDate from_chip{chip.century * 100 + chip.year, chip.month, chip.day};
        if (chip.valid) time = DosTime{chip.hour, chip.minute, chip.second, 0};
        if (chip.valid && from_chip.year >= 1980 && from_chip.year <= 2099) date = from_chip;
    }
    dos_start(m.dos, date, time, t);
}

Session run_boots(Machine& m, const Profile& p, const Launcher& launch, int max_boots) {
    Session session;
    for (;;) {
        // Checked before a boot is counted: with max_boots 2, a restart asked for in the second
        // boot ends the session with boots at 2.
        if (session.boots == max_boots) {
            session.boot_limit_reached = true;
            return session;
        }
        session.boots++;
        post(m, p);
        bool echo = true;
        bool restart = false;
        std::size_t position = 0;
        while (!restart) {
            auto line = read_line(m.floppy, position);
            if (!line) break;
            // Set before the line runs, so after a program returns, reading goes on at this byte
            // of the file as it then stands.
            position = line->next;
            std::string_view text = trim_left(line->text);
            bool quiet = !text.empty() && text.front() == '@';
            if (quiet) text.remove_prefix(1);
            if (echo && !quiet) tty_write(m.video, "A:\\>" + std::string(text) + "\r\n");
            std::vector<std::string> words = split_words(text);
            if (words.empty()) continue;
            std::string command = upper(words[0]);
            if (command == "REM") continue;
            if (command == "ECHO") {
                std::string rest(trim_left(text.substr(4)));
                // Text to print loses just one character after ECHO, so "ECHO  hi" prints " hi"
                // with its second blank.
                if (upper(rest) == "OFF") echo = false;
                else if (upper(rest) == "ON") echo = true;
                else if (rest.empty()) tty_write(m.video, echo ? "ECHO is on\r\n" : "ECHO is off\r\n");
                else tty_write(m.video, std::string(text.substr(5)) + "\r\n");
                continue;
            }
            if (is_program_name(words[0]) && floppy_exists(m.floppy, "CENTRIO.EXE")) {
                std::vector<std::string> args{"A:\\CENTRIO.EXE"};
                args.insert(args.end(), words.begin() + 1, words.end());
                ProgramRun run = launch(m, args);
                // Recorded before the checks below, so the run that ends the session is in it too.
                session.runs.push_back(run);
                if (run.end == RunEnd::restart) restart = true;
                if (run.end == RunEnd::keys_exhausted || run.end == RunEnd::crashed) return session;
                continue;
            }
            tty_write(m.video, "Bad command or file name\r\n");
        }
        if (!restart) return session;
    }
}

}  // namespace machine
