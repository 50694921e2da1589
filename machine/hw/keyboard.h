// SPDX-License-Identifier: MIT
// The keyboard: a queue of PC key codes (an extended key is 0 then its scan
// code) and, for scripted runs, a typist who types one key each time the
// program waits with nothing queued (its script is read in text/key_names.h).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "hw/clock.h"

namespace machine {

struct Key {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;  // follows a 0 code
    // Ctrl-Break: no key of its own; the BIOS calls INT 1Bh at once (DOS
    // notes the break) and puts 0000h in the buffer.
    bool ctrl_break = false;
    friend bool operator==(const Key&, const Key&) = default;
};

inline constexpr Key kCtrlC{3, 0};
inline constexpr Key kCtrlBreak{0, 0, true};

struct TypistStep {
    Key key{};
    MachineTime pause{0};       // a pause instead of a key when above zero
    MachineTime not_before{0};  // the machine time the key is typed at the earliest
};

struct Typist {
    std::array<TypistStep, 512> steps{};
    int count = 0;
    int next = 0;
    std::optional<MachineTime> pause_ends{};
};

struct Keyboard {
    // One writer (the display or the typist) and one reader (the program),
    // possibly in two processes sharing this memory.
    std::array<std::uint8_t, 64> queue{};
    std::atomic<std::uint32_t> head{0};
    std::atomic<std::uint32_t> tail{0};
    bool scripted = false;
    Typist typist{};
    // A Ctrl-Break that DOS's INT 1Bh handler noted and DOS has not answered.
    std::atomic<bool> break_pressed{false};
};

bool key_push(Keyboard& k, Key key);
std::optional<std::uint8_t> key_pop(Keyboard& k);
bool key_queue_empty(const Keyboard& k);

// Types the next key when due; false when the script has nothing more.
bool typist_feed(Keyboard& k, MachineTime now);

}  // namespace machine
