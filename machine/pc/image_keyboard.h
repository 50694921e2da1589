// SPDX-License-Identifier: MIT
// The keyboard as the guest of an image boot meets it. A key pressed (by the
// person at the display or the typist) waits in the controller's output
// buffer, port 60h giving its scan code and port 64h's bit 0 saying it is
// full, and raises IRQ 1. The BIOS's INT 09h takes it into the BIOS's own
// buffer at 0040:001E, a ring of 16 words between the head at 0040:001A and
// the tail at 0040:001C; Ctrl-Break empties that buffer for a 0000h word and
// has INT 1Bh called. INT 16h reads the buffer. So a program's own INT 09h
// handler sees each key on port 60h, and one that never chains to the
// BIOS's keeps the key from INT 16h, as on a PC.
#pragma once

#include <cstdint>
#include <optional>

#include "hw/hardware.h"

namespace machine {

class ImageKeyboard {
public:
    // Sets up the BIOS's buffer empty, as POST does.
    void post(Hardware& m);
    // A key the controller holds and has not yet raised IRQ 1 for, taking
    // the next one pressed when it holds none the guest has not read.
    bool irq_wanted(Keyboard& k);
    void irq_raised() { raised_ = true; }
    std::uint8_t data_port();  // 60h
    // Port 64h's bit 0: a key the guest has not read.
    bool output_full() const { return held_ && !read_; }
    // The BIOS's INT 09h on the key held: true when it was Ctrl-Break.
    bool bios_int09(Hardware& m);

    // INT 16h on the BIOS's buffer.
    bool buffer_empty(const Hardware& m) const;
    std::optional<std::uint16_t> peek(const Hardware& m) const;
    std::optional<std::uint16_t> take(Hardware& m);
    bool store(Hardware& m, std::uint16_t word);
    // No key anywhere on its way: not in the buffer, the controller or the keyboard's queue.
    bool nothing_typed(const Hardware& m) const;

private:
    std::optional<Key> held_;
    bool raised_ = false;
    bool read_ = false;  // the guest read port 60h since the key came
};

// The scan code of the key that gives this character (0 when none does).
std::uint8_t scan_code_of(const Key& key);

}  // namespace machine
