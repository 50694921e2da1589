// One machine state, plain data, shared by everything that plays a part of
// the computer. It lives in memory shared with the program's process, so it
// holds fixed arrays only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "bios.h"
#include "clock.h"
#include "dos_clock.h"
#include "floppy.h"
#include "keyboard.h"
#include "rtc.h"
#include "video.h"

namespace machine {

// What a program wrote on one stream during its run, as the report shows it.
struct StreamLog {
    std::array<char, 4096> text{};
    std::size_t length = 0;
    bool cut = false;
};

struct Snapshots {
    std::array<char, 4096> directory{};  // empty: no snapshots
    int taken = 0;
};

// The registers selected on port 0x70, in order: the bus as a logic
// analyser would show it.
struct PortTrace {
    std::array<std::uint8_t, 64> selects{};
    std::size_t count = 0;
};

struct Machine {
    Clock clock{};
    TrueTime power_on{};  // the true date and time at machine time 0
    Bios bios{};
    Rtc rtc{};
    DosClock dos{};
    Video video{};
    Keyboard keyboard{};
    Floppy floppy{};
    Snapshots snapshots{};
    StreamLog out{};
    StreamLog err{};
    PortTrace ports{};
};

// Why the program stopped without returning from its main.
enum class Halt : std::uint8_t { restart, keys_exhausted };

struct HaltSignal {
    Halt reason;
};

// The machine the program's platform services act on.
Machine& current();
void attach(Machine* m);

TrueTime true_now(const Machine& m);
void log_stream(StreamLog& log, std::string_view text);
// Called when the program starts to wait with no key queued.
void on_key_wait(Machine& m);

}  // namespace machine
