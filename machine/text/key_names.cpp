// SPDX-License-Identifier: MIT
#include "text/key_names.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace machine {
namespace {

// One table links key names to pairs of code and scan code, and is searched by name to read a
// script and by key to name one. The script loader splits its text at commas and makes each entry
// a pause, a key or a timed key, asking the name lookup about the last two. Lookups take the first
// match, and the key list in the error text is built from the same table, so a new row shows up in
// all of them.
struct NamedKey {
    std::string_view name;
    Key key;
};

constexpr NamedKey kNamed[] = {
    {"enter", {13, 0}},         {"esc", {27, 0}},     {"space", {32, 0}}, {"tab", {9, 0}},   {"ctrl-c", kCtrlC},
    {"ctrl-break", kCtrlBreak}, {"f1", {0, 0x3B}},    {"f2", {0, 0x3C}},  {"f3", {0, 0x3D}}, {"f4", {0, 0x3E}},
    {"f5", {0, 0x3F}},          {"f6", {0, 0x40}},    {"f7", {0, 0x41}},  {"f8", {0, 0x42}}, {"f9", {0, 0x43}},
    {"f10", {0, 0x44}},         {"f11", {0, 0x85}},   {"f12", {0, 0x86}}, {"up", {0, 0x48}}, {"down", {0, 0x50}},
    {"left", {0, 0x4B}},        {"right", {0, 0x4D}},
};

bool printable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

}  // namespace

std::string key_names_text() {
    // F1 to F12 as one range: the table holds them in order.
    std::string text;
    std::string_view first_f;
    std::string_view last_f;
    for (const NamedKey& n : kNamed) {
        // The size test comes first, so the name has a second character to look at. The digit
        // tells f1 to f12 from other names in f.
        if (n.name.size() > 1 && n.name[0] == 'f' && n.name[1] >= '1' && n.name[1] <= '9') {
            if (first_f.empty()) first_f = n.name;
            last_f = n.name;
            continue;
        }
        // The range is held back until the first name after it, then cleared so that it is written
        // once.
        if (!last_f.empty()) {
            text += ", " + std::string(first_f) + " to " + std::string(last_f);
            first_f = last_f = {};
        }
        text += (text.empty() ? "" : ", ") + std::string(n.name);
    }
    // Writes the range when the function keys end the table.
    if (!last_f.empty()) text += ", " + std::string(first_f) + " to " + std::string(last_f);
    return text +
           ", a single character, raw=CCSS (code and scan code in hex), and wait=SECONDS or KEY@SECONDS to time them";
}

std::optional<Key> key_from_name(std::string_view name) {
    for (const NamedKey& n : kNamed)
        if (n.name == name) return n.key;
    if (name.size() == 1 && printable(static_cast<unsigned char>(name[0])))
        return Key{static_cast<std::uint8_t>(name[0]), 0};
    // F1 to F10 have always been taken with their number padded (f01).
    if (name.size() > 2 && name[0] == 'f' && name[1] == '0') {
        // The search starts after the "f": "f01" becomes "f1", and "f00" has no digit left and is
        // refused.
        std::size_t digits = name.find_first_not_of('0', 1);
        if (digits == std::string_view::npos) return std::nullopt;
        // The rebuilt name has no zero after its "f", so the recursion goes one level deep. "f011"
        // finds F11, but its scan code 0x85 lies outside the range and the name is refused.
        auto key = key_from_name(std::string("f").append(name.substr(digits)));
        if (key && key->scan >= 0x3B && key->scan <= 0x44) return key;
    }
    // Any other key as its code and scan code, four hex digits.
    if (name.size() == 8 && name.substr(0, 4) == "raw=") {
        // "raw=0048" gives code 0 and scan code 0x48, the same key as "up".
        int d[4];
        for (int i = 0; i < 4; ++i)
            if ((d[i] = hex_digit(name[4 + static_cast<std::size_t>(i)])) < 0) return std::nullopt;
        return Key{static_cast<std::uint8_t>(d[0] << 4 | d[1]), static_cast<std::uint8_t>(d[2] << 4 | d[3])};
    }
    return std::nullopt;
}

// The table is tried first with code and scan code together, so enter with scan code 0 is "enter".
// Space is left out of the character range because it has a name. A comma with scan code 0 comes
// out as raw=2C00, which the script reader can take back.
std::string key_script_name(Key key) {
    for (const NamedKey& n : kNamed)
        if (n.key == key) return std::string(n.name);
    // A comma and an at sign would be read as the script's own punctuation.
    if (key.code >= 0x21 && key.code < 0x7F && key.code != ',' && key.code != '@')
        return std::string(1, static_cast<char>(key.code));
    char text[16];
    std::snprintf(text, sizeof text, "raw=%02X%02X", key.code, key.scan);
    return text;
}

std::string key_name(std::uint8_t code, std::uint8_t scan) {
    // An ordinary key is known by its code whatever scan code the BIOS gave
    // with it; only an extended one (code 0) by its scan code.
    for (const NamedKey& n : kNamed)
        if (n.key.code == code && (code != 0 || n.key.scan == scan)) return std::string(n.name);
    // This text is for reading and not for a script, so a comma or an at sign stands as itself.
    if (printable(code)) return std::string(1, static_cast<char>(code));
    if (code == 0) return "extended key, scan code " + hex2(scan);
    return "code " + hex2(code);
}

bool typist_load(Typist& t, std::string_view script, std::string* bad) {
    // The typist is cleared before anything is parsed. After a failure it holds the steps that
    // came before the bad entry.
    t = Typist{};
    std::size_t start = 0;
    // The loop also runs with start at the very end, which is where a trailing comma leads.
    while (start <= script.size()) {
        std::size_t comma = script.find(',', start);
        std::string_view item =
            script.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (item.empty()) {
            // An empty script and one trailing comma are accepted; an empty entry anywhere else is
            // an error.
            if (comma == std::string_view::npos) break;
            *bad = "an empty entry";
            return false;
        }
        // The test comes before the entry is parsed, so a full table refuses even a pause of no
        // time.
        if (t.count == static_cast<int>(t.steps.size())) {
            *bad = "more than " + std::to_string(t.steps.size()) + " keys";
            return false;
        }
        TypistStep step;
        if (item.substr(0, 5) == "wait=") {
            std::string number(item.substr(5));
            char* end = nullptr;
            double seconds = std::strtod(number.c_str(), &end);
            // strtod leaves end at the terminator for an empty text, hence the separate test. The
            // negated comparison also turns down NaN, which "seconds < 0" would let through.
            if (number.empty() || *end != '\0' || !(seconds >= 0)) {
                *bad = std::string("'").append(item) + "' is not wait=SECONDS";
                return false;
            }
            if (seconds > kLongestPause) {
                *bad = std::string("'").append(item) + "' is out of range (a pause is at most " +
                       std::to_string(kLongestPause) + " seconds)";
                return false;
            }
            // Pauses are kept in microseconds: 0.25 s is 250000, and anything that rounds to 0 is
            // dropped below.
            step.pause = MachineTime{static_cast<std::int64_t>(std::llround(seconds * 1e6))};
            // A pause of no time is no step: as one it would type a key of code 0.
            if (step.pause.count() == 0) {
                if (comma == std::string_view::npos) break;
                // Moving past the comma here keeps the loop from reading the same entry again.
                start = comma + 1;
                continue;
            }
        } else if (auto key = key_from_name(item)) {
            // Plain keys are tried before timed ones, so "@" alone is a key. The last at sign
            // splits a timed entry, so "@@5" is the at sign held until 5 s.
            step.key = *key;
        } else if (std::size_t at = item.rfind('@');
                   at != std::string_view::npos && at > 0 && key_from_name(item.substr(0, at))) {
            // KEY@SECONDS: the key is not typed before that machine time.
            std::string number(item.substr(at + 1));
            char* end = nullptr;
            double seconds = std::strtod(number.c_str(), &end);
            if (number.empty() || *end != '\0' || !(seconds >= 0) || seconds > kLongestTimedKey) {
                *bad = "'" + std::string(item) + "' is not KEY@SECONDS (a machine time from 0 to " +
                       std::to_string(kLongestTimedKey) + " seconds)";
                return false;
            }
            // The branch condition already found this key, so the optional holds a value.
            step.key = *key_from_name(item.substr(0, at));
            step.not_before = MachineTime{static_cast<std::int64_t>(std::llround(seconds * 1e6))};
        } else {
            *bad = "'" + std::string(item) + "' is not a key; the keys are " + key_names_text();
            return false;
        }
        t.steps[static_cast<std::size_t>(t.count++)] = step;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return true;
}

}  // namespace machine
