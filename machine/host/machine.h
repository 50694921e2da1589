// The whole simulated PC as the host runs it: DOS, the BIOS and the hardware
// below, and what the host keeps beside them (where snapshots go).
#pragma once

#include <array>

#include "dos/dos_machine.h"
#include "host/outcome.h"
#include "host/trace.h"

namespace machine {

struct Snapshots {
    std::array<char, 4096> directory{};  // empty: no snapshots
    int taken = 0;
};

struct Machine : DosMachine {
    Snapshots snapshots{};
    TraceState tracing{};
    SeenScreens screens_seen{};
};

// The machine the program linked into centurio-pc acts on.
Machine& current();
void attach(Machine* m);

// Takes a snapshot when snapshots are asked for; installed as the key-wait
// hook, beside one that reads the screen at every key the program reads.
void on_key_wait(Machine& m);
// The screen as the run leaves it, snapshot. It is not read for the outcome:
// what the boot file writes after the program may have scrolled it away.
void on_run_end(Machine& m);
void take_snapshot_on_key_wait(Hardware& hw);

}  // namespace machine
