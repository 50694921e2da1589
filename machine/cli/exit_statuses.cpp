// SPDX-License-Identifier: MIT
#include "cli/exit_statuses.h"

#include "run/outcome.h"

namespace machine::cli {

namespace {

// Pairs each exit status with its meaning in one static table, from which the help text is built
// row by row in table order. The "0-31" row is matched by its text, and the bits that
// result_flags() gives are listed beneath it, so changing that string here alone would drop them
// from the help. A line break inside a meaning brings its own eight spaces, to line up under the
// padded column.
constexpr ExitStatus kStatuses[] = {
    {"0-31",
     "the test completed: the program's own status, 0 when every test passed, else the sum of the failed tests' bits"},
    {"64", "a usage error: an option or value centurio-pc does not take (the message names it)"},
    {"65", "the program waited for a key and the --keys script had none left;\n"
           "        with --read-log: a line of the log was damaged or foreign, and skipped"},
    {"66", "the machine cannot start, or the floppy runs nothing;\n"
           "        with --read-log: the path gives no log to read"},
    {"67", "the power was cut and nothing ran after it came back"},
    {"70", "the program's run ended abnormally (a CPU fault or a hang)"},
    {"73", "a report, trace, snapshot, movie or standard output cannot be written"},
    {"75", "the floppy is in use by another run of centurio-pc (the message names it)"},
    {"80", "refused: the test would not run (the date already past 1999, or a clock chip that keeps no date)"},
    {"81", "quit on the welcome screen, before the test began"},
    {"82", "stopped: the test ended before its results"},
    {"83", "the restart failed: the first part could not restart the PC into the second"},
    {"130", "interrupted (Ctrl-C)"},
};

}  // namespace

std::span<const ExitStatus> exit_statuses() { return kStatuses; }

std::string exit_status_help() {
    std::string text = "Exit status:\n";
    for (const ExitStatus& s : kStatuses) {
        std::string head = std::string("  ") + s.statuses;
        // resize cuts as well as pads: "  64" grows to eight characters, but a status text of more
        // than six would lose its end.
        head.resize(8, ' ');
        text += head + s.meaning + "\n";
        if (std::string(s.statuses) != "0-31") continue;
        // The bit of each test that failed.
        for (const ResultFlag& f : result_flags()) {
            // The status is a sum, so the list shows the number a bit adds and not its index: bit
            // 3 is printed as 8.
            std::string bit = "          " + std::to_string(1 << f.bit);
            bit.resize(14, ' ');
            text += bit + f.name + ": " + f.meaning + "\n";
        }
    }
    return text;
}

}  // namespace machine::cli
