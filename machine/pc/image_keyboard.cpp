// SPDX-License-Identifier: MIT
#include "pc/image_keyboard.h"

#include <array>
#include <cctype>

namespace machine {
namespace {

constexpr std::uint32_t kHead = 0x41A;
constexpr std::uint32_t kTail = 0x41C;
constexpr std::uint16_t kBufferStart = 0x1E;
constexpr std::uint16_t kBufferEnd = 0x3E;
constexpr std::uint32_t kBufferStartPointer = 0x480;
constexpr std::uint32_t kBufferEndPointer = 0x482;
constexpr std::uint32_t kBreakFlag = 0x471;
constexpr std::uint8_t kBreakScan = 0x46;

std::uint16_t word(const Hardware& m, std::uint32_t at) {
    return static_cast<std::uint16_t>(m.memory.ram[at] | m.memory.ram[at + 1] << 8);
}
void put(Hardware& m, std::uint32_t at, std::uint16_t v) {
    m.memory.ram[at] = static_cast<std::uint8_t>(v);
    m.memory.ram[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint16_t next(std::uint16_t at) {
    return at + 2 >= kBufferEnd ? kBufferStart : static_cast<std::uint16_t>(at + 2);
}

// The US layout's keys, by the character they give unshifted and shifted.
constexpr std::array<const char*, 2> kKeyRows[] = {
    {"1234567890-=", "!@#$%^&*()_+"},
    {"qwertyuiop[]", "QWERTYUIOP{}"},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?"},
};
constexpr std::uint8_t kRowScans[] = {0x02, 0x10, 0x1E, 0x2B};

// The keyboard's queue holds a key as its code, an extended one as 0 then its scan code.
std::optional<Key> pop_key(Keyboard& k) {
    auto code = key_pop(k);
    if (!code) return std::nullopt;
    if (*code != 0) return Key{*code, 0};
    auto scan = key_pop(k).value_or(0);
    if (scan == 0) {
        k.break_pressed.store(false, std::memory_order_release);
        return kCtrlBreak;
    }
    return Key{0, scan};
}

}  // namespace

std::uint8_t scan_code_of(const Key& key) {
    if (key.ctrl_break) return kBreakScan;
    if (key.code == 0) return key.scan;
    switch (key.code) {
    case '\r':
        return 0x1C;
    case 0x1B:
        return 0x01;
    case '\b':
        return 0x0E;
    case '\t':
        return 0x0F;
    case ' ':
        return 0x39;
    default:
        break;
    }
    // Ctrl and a letter gives the letter's position in the alphabet.
    char c = key.code >= 1 && key.code <= 26 ? static_cast<char>('a' + key.code - 1) : static_cast<char>(key.code);
    for (std::size_t row = 0; row < std::size(kKeyRows); ++row)
        for (const char* keys : kKeyRows[row])
            for (std::size_t i = 0; keys[i] != '\0'; ++i)
                if (keys[i] == c) return static_cast<std::uint8_t>(kRowScans[row] + i);
    return 0;
}

void ImageKeyboard::post(Hardware& m) {
    put(m, kHead, kBufferStart);
    put(m, kTail, kBufferStart);
    put(m, kBufferStartPointer, kBufferStart);
    put(m, kBufferEndPointer, kBufferEnd);
    m.memory.ram[kBreakFlag] = 0;
    held_.reset();
    raised_ = read_ = false;
}

bool ImageKeyboard::irq_wanted(Keyboard& k) {
    // A key the guest read, or one the BIOS took, leaves the buffer free for the next.
    if ((!held_ || (raised_ && read_)) && !key_queue_empty(k)) {
        held_ = pop_key(k);
        raised_ = read_ = false;
    }
    return held_ && !raised_;
}

std::uint8_t ImageKeyboard::data_port() {
    if (!held_) return 0;
    read_ = true;
    return scan_code_of(*held_);
}

bool ImageKeyboard::bios_int09(Hardware& m) {
    if (!held_) return false;
    Key key = *held_;
    held_.reset();
    if (key.ctrl_break) {
        put(m, kHead, kBufferStart);
        put(m, kTail, kBufferStart);
        m.memory.ram[kBreakFlag] = 0x80;
        store(m, 0x0000);
        return true;
    }
    std::uint16_t w = key.code == 0 ? static_cast<std::uint16_t>(key.scan << 8)
                                    : static_cast<std::uint16_t>(scan_code_of(key) << 8 | key.code);
    store(m, w);  // a full buffer drops the key (a PC beeps)
    return false;
}

bool ImageKeyboard::buffer_empty(const Hardware& m) const { return word(m, kHead) == word(m, kTail); }

std::optional<std::uint16_t> ImageKeyboard::peek(const Hardware& m) const {
    if (buffer_empty(m)) return std::nullopt;
    std::uint16_t head = word(m, kHead);
    if (head < kBufferStart || head >= kBufferEnd || head % 2 != 0) return std::nullopt;
    return word(m, 0x400 + head);
}

std::optional<std::uint16_t> ImageKeyboard::take(Hardware& m) {
    auto w = peek(m);
    if (w) put(m, kHead, next(word(m, kHead)));
    return w;
}

bool ImageKeyboard::store(Hardware& m, std::uint16_t w) {
    std::uint16_t tail = word(m, kTail);
    // A guest that wrote the pointers out of the ring gets them back in it.
    if (tail < kBufferStart || tail >= kBufferEnd || tail % 2 != 0) tail = kBufferStart;
    if (next(tail) == word(m, kHead)) return false;
    put(m, 0x400 + tail, w);
    put(m, kTail, next(tail));
    return true;
}

bool ImageKeyboard::nothing_typed(const Hardware& m) const {
    // A key the guest read and did not pass on is gone, as on a PC.
    return buffer_empty(m) && !(held_ && !(raised_ && read_)) && key_queue_empty(m.keyboard);
}

}  // namespace machine
