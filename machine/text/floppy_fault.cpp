// SPDX-License-Identifier: MIT
#include "text/floppy_fault.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

namespace machine {
namespace {

// One fault value is matched against the plain words first and then against the prefixes that
// carry a number or an OP:N pair. Numbers pass through one range-checked parser, and operation
// names through the table here. Each refusal goes through one helper that fills in the error text
// and yields nullopt, so a result without a value always comes with a reason.
constexpr std::array<std::pair<std::string_view, FileOp>, 8> kOps{{
    {"open", FileOp::open},
    {"create", FileOp::create},
    {"read", FileOp::read},
    {"write", FileOp::write},
    {"close", FileOp::close},
    {"remove", FileOp::remove},
    {"rename", FileOp::rename},
    {"any", FileOp::any},
}};

// A whole decimal number from min to max, nothing before or after it.
std::optional<std::int64_t> number(std::string_view text, std::int64_t min, std::int64_t max) {
    // The parse must stop exactly at the end, so "3x" and "3:4" fail. A number too large for 64
    // bits fails through ec.
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || stop != end || value < min || value > max) return std::nullopt;
    return value;
}

// Returning nullopt from here lets a caller refuse in a single statement. The error pointer is
// written without a test, so it must not be null.
std::optional<FloppyFaults> bad(std::string* error, std::string_view value, std::string_view why) {
    *error = "bad value '" + std::string(value) + "': " + std::string(why);
    return std::nullopt;
}

}  // namespace

std::optional<FloppyFaults> parse_floppy_fault(std::string_view value, std::string* error) {
    // One value sets one kind of fault; the other fields keep their defaults.
    FloppyFaults faults;
    if (value == "write-protect") {
        faults.write_protect = true;
        return faults;
    }
    if (value == "not-ready") {
        faults.not_ready = true;
        return faults;
    }
    if (value == "disk-change") {
        faults.disk_change = true;
        return faults;
    }
    if (value.starts_with("bad-sector=")) {
        // 11 is the length of "bad-sector=". The upper bound of 2879 also keeps the cast to 32
        // bits exact.
        auto sector = number(value.substr(11), 0, 2879);
        if (!sector) return bad(error, value, "bad-sector=N numbers a sector of the disk from 0 to 2879");
        faults.bad_sector = static_cast<std::uint32_t>(*sector);
        return faults;
    }
    if (value.starts_with("disk-full=")) {
        auto bytes = number(value.substr(10), 0, std::numeric_limits<std::int64_t>::max());
        if (!bytes) return bad(error, value, "disk-full=BYTES takes a whole number of bytes, 0 or more");
        faults.disk_full_after = *bytes;
        return faults;
    }
    bool critical = value.starts_with("critical=");
    // Both forms share one parser and differ only in the pair of fields they fill. For
    // "critical=write:3" the rest is "write:3", the operation "write" and the count 3.
    if (value.starts_with("fail=") || critical) {
        std::string_view kind = critical ? "critical" : "fail";
        std::string_view rest = value.substr(kind.size() + 1);
        std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos)
            return bad(
                error, value,
                std::string(kind) + "=OP:N needs an operation and a count, as in " + std::string(kind) + "=write:3");
        std::string_view op = rest.substr(0, colon);
        const auto* known =
            std::find_if(kOps.begin(), kOps.end(), [op](const auto& entry) { return entry.first == op; });
        if (known == kOps.end())
            return bad(error, value,
                       "the operation must be one of open, create, read, write, close, remove, rename, any");
        // The count starts at 1, so "read:0" is refused, and the int limit makes the casts below
        // exact.
        auto nth = number(rest.substr(colon + 1), 1, std::numeric_limits<int>::max());
        if (!nth) return bad(error, value, "N counts the operations from 1");
        if (critical) {
            faults.critical_op = known->second;
            faults.critical_nth = static_cast<int>(*nth);
        } else {
            faults.fail_op = known->second;
            faults.fail_nth = static_cast<int>(*nth);
        }
        return faults;
    }
    return bad(
        error, value,
        "expected write-protect, disk-full=BYTES, fail=OP:N, critical=OP:N, or with --image bad-sector=N, not-ready or disk-change");
}

}  // namespace machine
