// SPDX-License-Identifier: MIT
// At real speed the program's polls hand the page's event loop a turn each,
// or the page would neither draw nor take keys while the program waits on
// the clock. The machine time follows the host's clock all the same.
#include <emscripten.h>

#include <algorithm>

#include "hw/clock.h"

namespace machine {

void rest_between_polls() { emscripten_sleep(1); }

void rest_for(MachineTime by) {
    emscripten_sleep(static_cast<unsigned>(std::max<MachineTime::rep>(1, by.count() / 1000)));
}

}  // namespace machine
