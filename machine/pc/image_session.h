// SPDX-License-Identifier: MIT
// What the floppy's own DOS tells on port E9h, read as the simulated DOS's
// record of a run: its "@@run" and "@@exit" lines become the session's
// program runs (CENTRIO's apart from the others), the console lines
// between them a run's output, and its "@@clock" lines the DOS clock the
// host reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/command.h"
#include "pc/machine.h"

namespace machine {

class ImageSession {
public:
    explicit ImageSession(Session& session) : session_(session) {}
    // True when the line says the boot file is over: the DOS's prompt, where
    // a person takes the floppy out and the run ends.
    bool line(Machine& m, std::string_view text);
    // The programs still running when a boot ends end as the machine's halt says.
    void boot_ended(const Machine& m);

private:
    struct Open {
        bool test = false;
        std::size_t index = 0;
    };
    ProgramRun& run_of(const Open& o) { return o.test ? session_.runs[o.index] : session_.other_runs[o.index]; }

    Session& session_;
    std::vector<Open> open_;
};

}  // namespace machine
