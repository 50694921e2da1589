// SPDX-License-Identifier: MIT
// --set KEY=VALUE given twice for one key would let the last silently win,
// where every other option given twice is refused.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace machine::cli {

// The usage error naming the first key given twice (as KEY=VALUE, KEY or
// KEY=*), or nullopt.
std::optional<std::string> key_given_twice(const std::vector<std::string>& settings);

}  // namespace machine::cli
