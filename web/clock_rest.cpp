// SPDX-License-Identifier: MIT
// At real speed the page's event loop must turn now and then, or the page
// would neither draw nor take keys while the program polls the clock.
#include <emscripten.h>

#include <chrono>

#include "hw/clock.h"

namespace machine {

void rest_between_polls() {
    using namespace std::chrono;
    constexpr milliseconds kTurnEvery{10};
    static steady_clock::time_point last_turn = steady_clock::now();
    if (steady_clock::now() - last_turn < kTurnEvery) return;
    emscripten_sleep(0);
    last_turn = steady_clock::now();
}

}  // namespace machine
