// SPDX-License-Identifier: MIT
#include "hw/keyboard.h"

namespace machine {

// Passes key bytes from one writer to one reader through a ring without locks. Head and tail only
// count up and are reduced modulo the queue size at each access; the release store of tail
// publishes the bytes written before it. The typist feeds the same ring through key_push.
bool key_push(Keyboard& k, Key key) {
    std::uint32_t head = k.head.load(std::memory_order_acquire);
    std::uint32_t tail = k.tail.load(std::memory_order_relaxed);
    std::uint32_t needed = key.code == 0 ? 2 : 1;
    // An extended key goes in whole or not at all: with 63 bytes queued, 63 + 2 exceeds 64.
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

bool typist_feed(Keyboard& k, MachineTime now) {
    Typist& t = k.typist;
    while (t.next < t.count) {
        const TypistStep& step = t.steps[static_cast<std::size_t>(t.next)];
        if (step.pause.count() > 0) {
            // A pause runs from the first call that reaches it, not from the script's start.
            if (!t.pause_ends) t.pause_ends = now + step.pause;
            if (now < *t.pause_ends) return true;
            t.pause_ends.reset();
            t.next++;
            continue;
        }
        if (now < step.not_before) return true;
        // With the queue full, the step stays for the next call.
        if (!key_push(k, step.key)) return true;
        t.next++;
        return true;
    }
    return false;
}

}  // namespace machine
