// SPDX-License-Identifier: MIT
// Powering the PC on with a profile.
#pragma once

#include "pc/machine.h"
#include "profiles/profiles.h"

namespace machine {

// Loads the profile and starts the machine at the true time `start`.
void power_on(Machine& m, const Profile& p, TrueTime start, Speed speed);

}  // namespace machine
