// SPDX-License-Identifier: MIT
#include "cli/read_log.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <utility>

#include "cli/options.h"
#include "display/snapshot.h"
#include "pc/log_screens.h"
#include "pc/screens_seen.h"
#include "run/log_line.h"
#include "run/log_source.h"
#include "run/look_alikes.h"

namespace machine::cli {
namespace {

// Reads a floppy log back and prints, for each test in it, the screens redrawn from its results
// and the machines whose rows look alike. Options that belong to a run are refused first, then the
// snapshot directory is prepared and the log read. Lines are all parsed before any is shown, since
// the machines are run for comparison only if some line has a grid. A damaged line is reported and
// passed over, and affects only the final status; a failure to write ends the work at once.
constexpr int kUsage = 64;
constexpr int kLinesSkipped = 65;
constexpr int kNoLog = 66;
constexpr int kCannotWrite = 73;

// Hands the status back so that a caller can report and return in one statement. Callers that
// carry on pass 0 and ignore the result.
int say(int status, const std::string& message) {
    std::cerr << "centurio-pc: " << message << "\n";
    return status;
}

// The options that make a run, none of which a log read back has.
std::optional<std::string> refused_with(const RunRequest& r) {
    // A new option that makes sense only for a run needs an entry here, or it would be silently
    // ignored beside --read-log. The first entry that applies is the one named, in this order and
    // not the command line's.
    const std::pair<bool, const char*> given[] = {
        {bool(r.machine), "machine"},
        {!r.settings.empty(), "set"},
        {bool(r.floppy), "floppy"},
        {bool(r.image), "image"},
        {bool(r.start), "start"},
        {bool(r.keys), "keys"},
        {bool(r.speed), "speed"},
        {r.watch, "watch"},
        {bool(r.report), "report"},
        {!r.faults.empty(), "fault"},
        {bool(r.power_off), "power-off"},
        {bool(r.off_for), "off-for"},
        {bool(r.cpu), "cpu"},
        {bool(r.trace), "trace"},
        {r.matrix, "matrix"},
        {bool(r.matrix_format), "matrix-format"},
        {r.quiet, "quiet"},
        {r.list_machines, "list-machines"},
        {r.every_change, "every-change"},
        {bool(r.movie), "movie"},
    };
    for (const auto& [said, name] : given)
        if (said)
            return std::string("--read-log with --") + name +
                   ": reading a log back runs no machine of yours (it holds the log against every machine); only --screens goes with it";
    return std::nullopt;
}

// The screen's text from below the frame, blank rows left out.
void print_screen(const Screen& screen) {
    const std::string text = snapshot_text(ScreenView(screen));
    std::size_t at = 0;
    for (int row = 1; at < text.size(); ++row) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // On a row of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
        // line is erased and then left out below.
        line.erase(line.find_last_not_of(' ') + 1);
        if (row > 2 && !line.empty()) std::cout << line << "\n";
    }
}

std::string names_text(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// Where the line's PC could not test a row again, the grid has no cell.
void print_untested(const LogLine& l) {
    // The index is shared: row i of the log line goes with label i of the grid.
    for (std::size_t i = 0; i < l.rows.size(); ++i)
        if (l.rows[i] == 'R') std::cout << kGridLabels[i] << ": could not be tested again\n";
}

// Writes snapshots under running numbers and reports the names they got. One object serves the
// whole log, so the numbers run on from line to line and no picture replaces an earlier one. Test
// wanted() before write(), which dereferences the directory without checking it.
class Screens {
public:
    explicit Screens(const std::optional<std::string>& dir) : dir_(dir) {}
    // The picture's name (the text's, where no font drew one), or why the
    // snapshot could not be written.
    std::pair<std::string, std::string> write(const Screen& screen) {
        std::string error;
        // Counted before the write, so the first picture is 1.
        const int number = ++taken_;
        if (!write_snapshot(ScreenView(screen), dir_->c_str(), number, &error)) return {"", error};
        char name[16];
        // Pads to three digits, 7 becoming "007". The name has to agree with the one
        // write_snapshot gives the same number, as the file is looked up by it below.
        std::snprintf(name, sizeof name, "%03d", number);
        const std::filesystem::path base = std::filesystem::path(*dir_) / name;
        std::filesystem::path picture = std::filesystem::path(base).concat(".png");
        std::error_code ec;
        // The error_code form does not throw; a failed lookup counts as no picture, and the text's
        // name is given.
        if (!std::filesystem::exists(picture, ec)) picture = std::filesystem::path(base).concat(".txt");
        return {picture.string(), ""};
    }
    bool wanted() const { return dir_.has_value(); }

private:
    // A reference, so the request's screens option must outlive this object.
    const std::optional<std::string>& dir_;
    int taken_ = 0;
};

}  // namespace

// given.read_log must be set, as it is dereferenced unchecked; the caller comes here only when it
// is.
int read_log(const RunRequest& given, ProgramImage program) {
    if (auto refusal = refused_with(given)) {
        std::cerr << "centurio-pc: " << *refusal << "\n" << kTryHelp << "\n";
        return kUsage;
    }
    // Done before the log is read, so a directory that cannot be used is reported before anything
    // is printed.
    if (given.screens)
        if (auto e = prepare_snapshot_directory(*given.screens)) return say(kCannotWrite, *e);
    const LogText log = read_floppy_log(*given.read_log);
    if (!log.error.empty()) return say(kNoLog, log.error);

    // Keeps the line as written beside its parsed form, so that the loop below can show its number
    // and text again.
    struct Read {
        NumberedLine as_written;
        LogLine line;
    };
    std::vector<Read> read;
    int skipped = 0;
    for (const NumberedLine& l : log_lines(log.text)) {
        // Blank lines count neither as tests nor as skipped.
        if (l.text.find_first_not_of(" \t") == std::string::npos) continue;
        std::string why;
        if (auto line = parse_log_line(l.text, &why))
            read.push_back({l, std::move(*line)});
        else {
            ++skipped;
            say(0, log.source + ": line " + std::to_string(l.number) + ": " + why + "; skipped");
        }
    }
    std::cout << log.source << ": " << read.size() << (read.size() == 1 ? " test" : " tests") << "\n";

    std::vector<MachineRows> machines;
    // Without a grid there is nothing to compare, so the machines are not run. machines then stays
    // empty, which does no harm because the loop below leaves such lines before look_alikes.
    if (std::any_of(read.begin(), read.end(), [](const Read& r) { return r.line.grid_shown(); })) {
        std::string error;
        auto rows = machine_rows(program, std::chrono::system_clock::now(), &error);
        if (!rows) return say(kNoLog, std::string("the machines cannot be run to compare: ") + error);
        machines = std::move(*rows);
    }

    Screens screens(given.screens);
    for (const auto& [as_written, l] : read) {
        std::cout << "\nline " << as_written.number << ": " << as_written.text << "\n";
        if (!l.grid_shown()) {
            std::cout << "no grid: the test ended before its results (" << l.ending << ")\n";
            continue;
        }
        const LogScreens shown = draw_log_screens(program, l.character, l.row_letters(), l.status);
        print_screen(shown.grid);
        print_untested(l);
        if (shown.advice) print_screen(*shown.advice);
        if (!l.completed()) std::cout << "the test did not complete: " << l.ending << "\n";
        const std::vector<std::string> alike = look_alikes(l, machines);
        const auto judged = std::count_if(l.rows.begin(), l.rows.end(), judged_row);
        std::cout << "behaves like";
        // Said only when some rows were not judged: with 6 of 8 judged it prints "on the 6 rows it
        // judged", so that a match is not taken to cover the whole grid.
        if (judged < static_cast<long>(l.rows.size())) std::cout << " (on the " << judged << " rows it judged)";
        std::cout << ": " << (alike.empty() ? "none of centurio-pc's machines" : names_text(alike)) << "\n";
        if (!screens.wanted()) continue;
        std::string written;
        // The grid comes first and the advice, if there is any, second, so the picture numbers
        // follow the order on the screen. A null pointer stands for no advice.
        for (const Screen* s : {&shown.grid, shown.advice ? &*shown.advice : nullptr}) {
            if (s == nullptr) continue;
            auto [name, error] = screens.write(*s);
            // Ends the whole reading, so later lines are not shown, and this status takes the
            // place of the one for skipped lines.
            if (!error.empty())
                return say(kCannotWrite, std::string("cannot write the screens in '") + *given.screens + "': " + error);
            written += (written.empty() ? "" : ", ") + name;
        }
        std::cout << "screens: " << written << "\n";
    }
    if (skipped > 0) {
        // The total is the parsed lines plus the skipped ones: 2 skipped and 5 read gives "2 of
        // 7".
        say(0, std::to_string(skipped) + " of " + std::to_string(skipped + static_cast<int>(read.size())) +
                   " lines could not be read and were skipped");
        return kLinesSkipped;
    }
    return 0;
}

}  // namespace machine::cli
