// SPDX-License-Identifier: MIT
#include "hw/clock.h"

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
        rest_between_polls();
}

void advance(Clock& clock, MachineTime by) {
    if (clock.speed == Speed::virtual_time) clock.virtual_now += by;
}

void pass_time(Clock& clock, MachineTime by) {
    if (clock.speed == Speed::virtual_time)
        clock.virtual_now += by;
    else
        clock.real_origin -= std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
}

}  // namespace machine
