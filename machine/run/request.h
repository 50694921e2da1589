// What a run was asked for, as given.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace machine {

// What a run was asked for, whole: given back to centurio-pc as options, it
// makes the same run again (on a fresh disk, at virtual speed).
struct RunRequest {
    std::string machine;
    std::vector<std::pair<std::string, std::string>> settings;  // every key of the profile as in effect
    std::string start;                                          // YYYY-MM-DD HH:MM:SS.hh
    std::string speed;                                          // real or virtual
    std::string cpu;                                            // x86 or host
    std::optional<std::string> keys;
    std::vector<std::string> faults;
    std::optional<std::string> power_off;
    std::optional<std::string> off_for;
    // The keys were typed by a person at the terminal, each at its machine
    // time: a replay types them at those times, at virtual speed.
    bool typed_at_terminal = false;

    std::vector<std::string> options() const;
};

}  // namespace machine
