// SPDX-License-Identifier: MIT
#include "pc/image_session.h"

#include <cstdio>

namespace machine {
namespace {

// Only the part after the last backslash or colon counts, compared in upper case, so
// "a:\tools\centrio.exe" and "CENTRIO.EXE" both match.
bool names_the_test(std::string_view path) {
    std::size_t cut = path.find_last_of("\\:");
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == "CENTRIO.EXE";
}

// "A:\CENTRIO.EXE @" from the path and the command tail, its words one space apart.
std::string command_line_of(std::string_view text) {
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        if (end > at) line.append(line.empty() ? "" : " ").append(text.substr(at, end - at));
        at = end;
    }
    return line;
}

}  // namespace

// Runs nest: open_ is a stack, so output and an exit line go to the program started last, and its
// parent gets the lines after that.
bool ImageSession::line(Machine& m, std::string_view text) {
    if (text == "@@prompt") return true;
    if (text.starts_with("@@run ")) {
        std::string command = command_line_of(text.substr(6));
        bool test = names_the_test(command.substr(0, command.find(' ')));
        std::vector<ProgramRun>& runs = test ? session_.runs : session_.other_runs;
        ProgramRun run;
        run.command_line = command;
        runs.push_back(std::move(run));
        // The entry keeps an index, since a later push_back may move the vector's elements and
        // leave a pointer dangling.
        open_.push_back({test, runs.size() - 1});
        if (test && m.on_program_start != nullptr) m.on_program_start(m);
        return false;
    }
    if (text.starts_with("@@exit ")) {
        // An exit with no run open has nothing to close and is dropped.
        if (open_.empty()) return false;
        ProgramRun& run = run_of(open_.back());
        open_.pop_back();
        run.end = RunEnd::exited;
        run.exit_status = std::atoi(std::string(text.substr(7)).c_str());
        return false;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, hs = 0;
    // All seven fields must parse; a malformed clock line leaves the DOS clock as it was and is
    // dropped below with the other "@@" lines.
    if (text.starts_with("@@clock ") &&
        std::sscanf(std::string(text).c_str(), "@@clock %d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &s, &hs) == 7) {
        dos_start(m.dos_clock, DosDate{y, mo, d}, DosTime{h, mi, s, hs}, now(m.clock));
        return false;
    }
    if (text.starts_with("@@") || open_.empty()) return false;
    ProgramRun& run = run_of(open_.back());
    run.out.append(text).append("\n");
    return false;
}

// Clearing the stack keeps the next boot's output and exits from landing on runs this boot left
// open.
void ImageSession::boot_ended(const Machine& m) {
    for (const Open& o : open_) run_of(o).end = run_end_of(m);
    open_.clear();
}

}  // namespace machine
