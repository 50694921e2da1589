// SPDX-License-Identifier: MIT
// The centurio-pc command line on any words: a usage error or options that
// hold what they say, never a crash; and every value parser on any text.
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "cli/options.h"
#include "text/floppy_fault.h"
#include "profiles/profiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    // Words split at NUL bytes, after the program's name.
    std::vector<std::string> words{"centurio-pc"};
    std::size_t at = 0;
    while (at <= input.size() && words.size() < 64) {
        std::size_t nul = input.find('\0', at);
        if (nul == std::string::npos) nul = input.size();
        words.push_back(input.substr(at, nul - at));
        at = nul + 1;
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    machine::cli::Parsed parsed = machine::cli::parse_options(static_cast<int>(words.size()), argv.data());
    if (parsed.error.empty()) {
        const machine::RunRequest& o = parsed.request;
        if (o.power_off && o.power_off->value.when != machine::PowerOff::When::at_time)
            CHECK(o.power_off->value.operation >= 1);
        if (o.off_for) CHECK(o.off_for->value.count() >= 0 && o.off_for->value <= std::chrono::days{366});
    }

    machine::cli::parse_start(input);
    machine::cli::parse_power_off(input);
    machine::cli::parse_duration(input);
    std::string error;
    auto fault = machine::parse_floppy_fault(input, &error);
    CHECK(fault.has_value() == error.empty());
    machine::Profile p = *machine::find_profile("y2k-ready");
    machine::apply_setting(p, input);
    machine::find_profile(input);
    return 0;
}
