/*
 * Flattens a request into a list of option words, each name followed by its value as its own
 * element, leaving out absent optionals and keeping the faults in their given order, since a later
 * one can replace an earlier one.
 */
#include "run/request.h"

namespace machine {

std::vector<std::string> RunRequest::options() const {
    std::vector<std::string> o{"--machine", machine, "--cpu", cpu, "--start", start, "--speed",
                               typed_at_terminal ? "virtual" : speed};
    for (const auto& [key, value] : settings) {
        o.push_back("--set");
        o.push_back(key + "=" + value);
    }
    if (keys) {
        o.push_back("--keys");
        o.push_back(*keys);
    }
    for (const std::string& f : faults) {
        o.push_back("--fault");
        o.push_back(f);
    }
    if (power_off) {
        o.push_back("--power-off");
        o.push_back(*power_off);
    }
    if (off_for) {
        o.push_back("--off-for");
        o.push_back(*off_for);
    }
    return o;
}

}  // namespace machine
