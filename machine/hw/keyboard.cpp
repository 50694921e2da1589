#include "hw/keyboard.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace machine {

bool key_push(Keyboard& k, Key key) {
    std::uint32_t head = k.head.load(std::memory_order_acquire);
    std::uint32_t tail = k.tail.load(std::memory_order_relaxed);
    std::uint32_t needed = key.code == 0 ? 2 : 1;
    if (tail - head + needed > k.queue.size()) return false;
    k.queue[tail % k.queue.size()] = key.code;
    if (key.code == 0) k.queue[(tail + 1) % k.queue.size()] = key.scan;
    k.tail.store(tail + needed, std::memory_order_release);
    if (key.ctrl_break) k.break_pressed.store(true, std::memory_order_release);
    return true;
}

std::optional<std::uint8_t> key_pop(Keyboard& k) {
    std::uint32_t head = k.head.load(std::memory_order_relaxed);
    if (head == k.tail.load(std::memory_order_acquire)) return std::nullopt;
    std::uint8_t code = k.queue[head % k.queue.size()];
    k.head.store(head + 1, std::memory_order_release);
    return code;
}

bool key_queue_empty(const Keyboard& k) {
    return k.head.load(std::memory_order_acquire) == k.tail.load(std::memory_order_acquire);
}

namespace {

struct Named {
    std::string_view name;
    Key key;
};
constexpr Named kNamed[] = {
    {"enter", {13, 0}}, {"esc", {27, 0}},   {"space", {32, 0}},  {"tab", {9, 0}},
    {"up", {0, 0x48}},  {"down", {0, 0x50}}, {"left", {0, 0x4B}}, {"right", {0, 0x4D}},
    {"f11", {0, 0x85}}, {"f12", {0, 0x86}}, {"ctrl-c", kCtrlC}, {"ctrl-break", kCtrlBreak},
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Key> key_from_name(std::string_view name) {
    for (const Named& n : kNamed)
        if (n.name == name) return n.key;
    // A comma and an at sign would be read as the script's own punctuation.
    if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 0x20 && static_cast<unsigned char>(name[0]) < 0x7F)
        return Key{static_cast<std::uint8_t>(name[0]), 0};
    if (name.size() >= 2 && name[0] == 'f') {
        int n = 0;
        auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
        if (ec == std::errc{} && end == name.data() + name.size() && n >= 1 && n <= 10)
            return Key{0, static_cast<std::uint8_t>(0x3A + n)};  // F1 is scan code 0x3B
    }
    // Any other key as its code and scan code, four hex digits.
    if (name.size() == 8 && name.substr(0, 4) == "raw=") {
        int d[4];
        for (int i = 0; i < 4; ++i)
            if ((d[i] = hex_digit(name[4 + static_cast<std::size_t>(i)])) < 0) return std::nullopt;
        return Key{static_cast<std::uint8_t>(d[0] << 4 | d[1]), static_cast<std::uint8_t>(d[2] << 4 | d[3])};
    }
    return std::nullopt;
}

std::string key_script_name(Key key) {
    for (const Named& n : kNamed)
        if (n.key == key) return std::string(n.name);
    if (key.code >= 0x21 && key.code < 0x7F && key.code != ',' && key.code != '@') return std::string(1, static_cast<char>(key.code));
    if (key.code == 0 && key.scan >= 0x3B && key.scan <= 0x44) return "f" + std::to_string(key.scan - 0x3A);
    char text[16];
    std::snprintf(text, sizeof text, "raw=%02X%02X", key.code, key.scan);
    return text;
}

bool typist_load(Typist& t, std::string_view script, std::string* bad) {
    t = Typist{};
    std::size_t start = 0;
    while (start <= script.size()) {
        std::size_t comma = script.find(',', start);
        std::string_view item = script.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (item.empty()) {
            if (comma == std::string_view::npos) break;
            *bad = "an empty entry";
            return false;
        }
        if (t.count == static_cast<int>(t.steps.size())) {
            *bad = "more than " + std::to_string(t.steps.size()) + " keys";
            return false;
        }
        TypistStep step;
        if (item.substr(0, 5) == "wait=") {
            std::string number(item.substr(5));
            char* end = nullptr;
            double seconds = std::strtod(number.c_str(), &end);
            if (number.empty() || *end != '\0' || !(seconds >= 0)) {
                *bad = "'" + std::string(item) + "' is not wait=SECONDS";
                return false;
            }
            if (seconds > kLongestPause) {
                *bad = "'" + std::string(item) + "' is out of range (a pause is at most " +
                       std::to_string(kLongestPause) + " seconds)";
                return false;
            }
            step.pause = MachineTime{static_cast<std::int64_t>(std::llround(seconds * 1e6))};
        } else if (auto key = key_from_name(item)) {
            step.key = *key;
        } else if (std::size_t at = item.rfind('@'); at != std::string_view::npos && at > 0 && key_from_name(item.substr(0, at))) {
            // KEY@SECONDS: the key is not typed before that machine time.
            std::string number(item.substr(at + 1));
            char* end = nullptr;
            double seconds = std::strtod(number.c_str(), &end);
            if (number.empty() || *end != '\0' || !(seconds >= 0) || seconds > kLongestTimedKey) {
                *bad = "'" + std::string(item) + "' is not KEY@SECONDS (a machine time from 0 to " +
                       std::to_string(kLongestTimedKey) + " seconds)";
                return false;
            }
            step.key = *key_from_name(item.substr(0, at));
            step.not_before = MachineTime{static_cast<std::int64_t>(std::llround(seconds * 1e6))};
        } else {
            *bad = "'" + std::string(item) + "' is not a key";
            return false;
        }
        t.steps[static_cast<std::size_t>(t.count++)] = step;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return true;
}

bool typist_feed(Keyboard& k, MachineTime now) {
    Typist& t = k.typist;
    while (t.next < t.count) {
        const TypistStep& step = t.steps[static_cast<std::size_t>(t.next)];
        if (step.pause.count() > 0) {
            if (!t.pause_ends) t.pause_ends = now + step.pause;
            if (now < *t.pause_ends) return true;
            t.pause_ends.reset();
            t.next++;
            continue;
        }
        if (now < step.not_before) return true;
        if (!key_push(k, step.key)) return true;
        t.next++;
        return true;
    }
    return false;
}

}  // namespace machine
