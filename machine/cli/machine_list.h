// SPDX-License-Identifier: MIT
// What --list-machines prints: every machine on a line of its own with what
// sets it apart from the default one, or one machine whole.
#pragma once

#include <string>
#include <vector>

#include "profiles/profiles.h"

namespace machine::cli {

// Each machine with the settings in which it differs from the default
// machine (the default with what it models), then every --set key.
std::string machine_list();

// One machine: what it models, then every setting, each that differs from
// the default machine's with the default's value. `settings` are the --set
// texts that changed it from its profile, named in the heading.
std::string machine_whole(const Profile& p, const std::vector<std::string>& settings);

}  // namespace machine::cli
