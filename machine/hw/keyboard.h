// The keyboard: a queue of PC key codes (an extended key is 0 then its scan
// code) and, for scripted runs, a typist who types one key each time the
// program waits with nothing queued.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
    MachineTime pause{0};  // a pause instead of a key when above zero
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

// Names of --keys: enter, esc, space, tab, a single character, f1..f12,
// up, down, left, right, ctrl-c, ctrl-break.
std::optional<Key> key_from_name(std::string_view name);
// The name --keys gives the key: raw=CCSS (code, scan code) where it has no other.
std::string key_script_name(Key key);
// The longest pause of the typist, in seconds: a day.
inline constexpr int kLongestPause = 86400;
// The latest machine time a key can be timed for, in seconds: a year.
inline constexpr int kLongestTimedKey = 366 * 86400;
// The comma-separated script, with wait=SECONDS for a pause and KEY@SECONDS
// for a key not typed before that machine time; false when an
// entry is bad, with `bad` saying which and why.
bool typist_load(Typist& t, std::string_view script, std::string* bad);
// Types the next key when due; false when the script has nothing more.
bool typist_feed(Keyboard& k, MachineTime now);

}  // namespace machine
