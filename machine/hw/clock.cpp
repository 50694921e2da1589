// SPDX-License-Identifier: MIT
#include "hw/clock.h"

#include <thread>

namespace machine {

Clock make_clock(Speed speed) {
    Clock clock;
    clock.speed = speed;
    clock.real_origin = std::chrono::steady_clock::now();
    return clock;
}

MachineTime now(const Clock& clock) {
    if (clock.speed == Speed::virtual_time) return clock.virtual_now;
    return std::chrono::duration_cast<MachineTime>(std::chrono::steady_clock::now() - clock.real_origin);
}

void poll(Clock& clock) {
    if (clock.speed == Speed::virtual_time)
        clock.virtual_now += clock.quantum;
    else
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void advance(Clock& clock, MachineTime by) {
    if (clock.speed == Speed::virtual_time) clock.virtual_now += by;
}

void wait_for(Clock& clock, MachineTime by) {
    if (clock.speed == Speed::virtual_time)
        clock.virtual_now += by;
    else if (by.count() > 0)
        std::this_thread::sleep_for(by);
}

void pass_time(Clock& clock, MachineTime by) {
    if (clock.speed == Speed::virtual_time)
        clock.virtual_now += by;
    else
        clock.real_origin -= std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
}

}  // namespace machine
