// SPDX-License-Identifier: MIT
#include "run/request.h"

#include <cstdio>

#include "text/date_time.h"

namespace machine {

// An image's DOS runs on the emulated 386 only, in a table too.
RunCpu cpu_of(const RunRequest& r) { return r.cpu.value_or(r.matrix && !r.image ? RunCpu::host : RunCpu::x86); }

const char* cpu_name(RunCpu cpu) { return cpu == RunCpu::x86 ? "x86" : "host"; }

const char* speed_name(Speed speed) { return speed == Speed::real ? "real" : "virtual"; }

std::string speed_text(const RunRequest& r) {
    const Speed speed = r.speed.value_or(Speed::virtual_time);
    // A real speed of exactly 1.0 stays the plain word; other rates go through %g, which drops
    // trailing zeros, so 4.0 gives "4x" and 2.5 gives "2.5x".
    if (speed != Speed::real || r.speed_rate == 1.0) return speed_name(speed);
    char text[32];
    std::snprintf(text, sizeof text, "%gx", r.speed_rate);
    return text;
}

std::optional<std::string> keys_text(const RunRequest& r) {
    // Keys typed at the terminal win over scripted ones when a request holds both.
    if (r.typed_keys) return r.typed_keys;
    if (r.keys) return r.keys->text;
    return std::nullopt;
}

std::vector<std::string> fault_texts(const RunRequest& r) {
    std::vector<std::string> texts;
    for (const Given<FloppyFaults>& f : r.faults) texts.push_back(f.text);
    return texts;
}

bool runs_through(std::string_view setting) {
    // KEY and KEY=* are true, KEY=a is false.
    return setting.find('=') == std::string_view::npos || setting.ends_with("=*");
}

std::vector<std::string> RunRequest::options() const {
    // Machine and CPU are written out even when the request left them out, so a replay does not
    // lean on the defaults.
    std::vector<std::string> o{"--machine", machine.value_or(kDefaultMachine), "--cpu", cpu_name(cpu_of(*this))};
    if (image) o.insert(o.end(), {"--image", *image});
    if (start) o.insert(o.end(), {"--start", start_text(*start)});
    // Typed keys carry their own machine times, so their replay is put at virtual speed whatever
    // speed the request names.
    o.insert(o.end(), {"--speed", typed_keys ? std::string("virtual") : speed_text(*this)});
    for (const std::string& s : settings) o.insert(o.end(), {"--set", s});
    if (auto k = keys_text(*this)) o.insert(o.end(), {"--keys", *k});
    // The order is kept, because a later fault of a kind replaces an earlier one when they are
    // combined.
    for (const Given<FloppyFaults>& f : faults) o.insert(o.end(), {"--fault", f.text});
    if (power_off) o.insert(o.end(), {"--power-off", power_off->text});
    if (off_for) o.insert(o.end(), {"--off-for", off_for->text});
    if (back_at_true_time) o.push_back("--back-at-true-time");
    return o;
}

}  // namespace machine
