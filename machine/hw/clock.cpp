// SPDX-License-Identifier: MIT
#include "hw/clock.h"

namespace machine {
namespace {

// Keeps machine time in one of two ways. At virtual speed a counter moves only when a call adds to
// it; at real speed the time is worked out from the host's steady clock, an origin and a rate.
constexpr MachineTime kRealPollRest{200};

// A real clock moves by itself; `by` is then what the program waits at least.
void about_to_move(const Clock& clock, MachineTime by) {
    if (clock.watch.before_move != nullptr) clock.watch.before_move(clock.watch.context, by);
}

}  // namespace

Clock make_clock(Speed speed) {
    Clock clock;
    clock.speed = speed;
    clock.real_origin = std::chrono::steady_clock::now();
    return clock;
}

MachineTime now(const Clock& clock) {
    if (clock.speed == Speed::virtual_time) return clock.virtual_now;
    // At rate 4, 2.5 host seconds since the origin read as 10 machine seconds.
    return std::chrono::duration_cast<MachineTime>((std::chrono::steady_clock::now() - clock.real_origin) * clock.rate);
}

void poll(Clock& clock) {
    about_to_move(clock, clock.speed == Speed::virtual_time ? clock.quantum : kRealPollRest);
    if (clock.speed == Speed::virtual_time)
        clock.virtual_now += clock.quantum;
    else
        rest_between_polls();
}

void advance(Clock& clock, MachineTime by) {
    // A zero cost moves nothing, so the watch is not told.
    if (by > MachineTime::zero()) about_to_move(clock, by);
    if (clock.speed == Speed::virtual_time) clock.virtual_now += by;
}

void wait_for(Clock& clock, MachineTime by) {
    if (clock.speed == Speed::virtual_time)
        clock.virtual_now += by;
    else if (by.count() > 0)
        rest_for(by);
}

void pass_time(Clock& clock, MachineTime by) {
    about_to_move(clock, by);
    // At real speed the origin moves back instead: at rate 4, a jump of 8 machine seconds shifts
    // it 2 host seconds.
    if (clock.speed == Speed::virtual_time)
        clock.virtual_now += by;
    else
        clock.real_origin -= std::chrono::duration_cast<std::chrono::steady_clock::duration>(by / clock.rate);
}

}  // namespace machine
