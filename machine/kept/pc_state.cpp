// SPDX-License-Identifier: MIT
#include "kept/pc_state.h"

#include <cstdio>
#include <span>
#include <nlohmann/json.hpp>

#include "text/date_time.h"

namespace machine {
namespace {

using namespace std::chrono;

// Turns the PC's kept state into JSON text and back. Two tables drive both directions: each row
// pairs a key with a function that writes it and one that reads it, and the outer table's chip row
// runs the inner table. Writing puts the rows beside the format and version marks. Reading checks
// those marks first, then runs every row into a fresh state, which is handed out only if no row
// failed; otherwise the gravest fault becomes the reason given.
constexpr const char* kFormat = "centurio-pc PC state";

std::optional<sys_time<microseconds>> parse_time(const std::string& text) {
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0, us = 0;
    char end = 0;
    // The %c catches anything after the microseconds: a full match without it counts 7, and one
    // trailing character makes it 8. The text has the form 2024-02-29 12:34:56.000001, which is 26
    // characters.
    if (text.size() != 26 ||
        std::sscanf(text.c_str(), "%4d-%2u-%2u %2u:%2u:%2u.%6u%c", &y, &mo, &d, &h, &mi, &s, &us, &end) != 7)
        return std::nullopt;
    year_month_day date{year{y}, month{mo}, day{d}};
    // The calendar check refuses dates such as 30 February, which sscanf takes as plain numbers.
    if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return sys_days{date} + hours{h} + minutes{mi} + seconds{s} + microseconds{us};
}

// Two digits a register, high half first, so the 64 registers make 128 characters that can be read
// in register order.
std::string hex_of(const std::array<std::uint8_t, cmos::kRegisterCount>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

// Either letter case is accepted. On a bad digit the registers before it are already overwritten,
// so the caller must drop the state when this returns false.
bool bytes_of(const std::string& hex, std::array<std::uint8_t, cmos::kRegisterCount>& bytes) {
    if (hex.size() != bytes.size() * 2) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        int hi = nibble(hex[2 * i]);
        int lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return true;
}

using Json = nlohmann::json;

// Why a state cannot be read back. Where several fields fail, the first kind
// in this order is the one reported.
enum class Fault { unreadable, setting_not_text, chip_unreadable, chip_out_of_range };

struct Failure {
    Fault fault;
    std::string setting;  // the key of a setting that is not text
};

// The setting's key is filled in for setting_not_text alone; the other faults leave it empty.
std::string why_of(const Failure& f) {
    switch (f.fault) {
    case Fault::unreadable:
        return "its machine, settings, chip or times are missing or unreadable";
    case Fault::setting_not_text:
        return "its setting " + f.setting + " is not text";
    case Fault::chip_unreadable:
        return "its chip is missing or unreadable";
    case Fault::chip_out_of_range:
        return "its chip's timing or selected register is out of range";
    }
    return {};
}

using Read = std::optional<Failure>;  // nullopt when the field was read

// A row added to a table makes files without its key fail to load, unless its read accepts null.
// Plain function pointers, so the lambdas cannot capture.
struct Field {
    const char* key;
    Json (*write)(const PcState& s);
    // Sets the field in `s` from its value; null when the file has none.
    Read (*read)(const Json& value, PcState& s);
};

Json fields_json(std::span<const Field> fields, const PcState& s) {
    Json o = Json::object();
    for (const Field& f : fields) o[f.key] = f.write(s);
    return o;
}

// Every field read, so that the first kind of fault can be reported
// whichever field shows it.
Read read_fields(std::span<const Field> fields, const Json& o, PcState& s) {
    Read worst;
    for (const Field& f : fields) {
        auto it = o.find(f.key);
        Read r = f.read(it == o.end() ? Json() : *it, s);
        // A Read that holds something is a failure. The enum's order ranks the faults, lowest
        // first: with a selected register of 64 and an unreadable true_time_at_off, the time's
        // fault is reported. On a tie the earlier row stays.
        if (r && (!worst || r->fault < worst->fault)) worst = std::move(r);
    }
    return worst;
}

Read failure(Fault f) { return Failure{f, {}}; }

Read read_text(const Json& v, std::string& to) {
    if (!v.is_string()) return failure(Fault::unreadable);
    to = v.get<std::string>();
    return std::nullopt;
}

// The caller names the fault, because a bad time inside the chip ranks differently from one beside
// it.
Read read_time(const Json& v, TrueTime& to, Fault fault) {
    std::optional<TrueTime> t = v.is_string() ? parse_time(v.get<std::string>()) : std::nullopt;
    if (!t) return failure(fault);
    to = *t;
    return std::nullopt;
}

Read read_flag(const Json& v, bool& to) {
    // Only true and false pass; 0 and 1 are refused.
    if (!v.is_boolean()) return failure(Fault::chip_unreadable);
    to = v.get<bool>();
    return std::nullopt;
}

// The state file's fields, each written and read back by its one row: those
// inside "chip", then those beside "format" and "version".
const Field kChipFields[] = {
    {"registers", [](const PcState& s) { return Json(hex_of(s.chip.registers)); },
     [](const Json& v, PcState& s) -> Read {
         if (!v.is_string() || !bytes_of(v.get<std::string>(), s.chip.registers))
             return failure(Fault::chip_unreadable);
         return std::nullopt;
     }},
    {"selected", [](const PcState& s) { return Json(s.chip.selected); },
     [](const Json& v, PcState& s) -> Read {
         // The parser holds non-negative integers as unsigned, so -1 is unreadable while 64 is out
         // of range.
         if (!v.is_number_unsigned()) return failure(Fault::chip_unreadable);
         std::uint64_t selected = v.get<std::uint64_t>();
         // Tested at full width, before the cast: 256 would otherwise narrow to register 0.
         if (selected >= cmos::kRegisterCount) return failure(Fault::chip_out_of_range);
         s.chip.selected = static_cast<std::uint8_t>(selected);
         return std::nullopt;
     }},
    {"contents_lost", [](const PcState& s) { return Json(s.chip.contents_lost); },
     [](const Json& v, PcState& s) { return read_flag(v, s.chip.contents_lost); }},
    {"hour_back_pending", [](const PcState& s) { return Json(s.chip.hour_back_pending); },
     [](const Json& v, PcState& s) { return read_flag(v, s.chip.hour_back_pending); }},
    {"next_second_after_us", [](const PcState& s) { return Json(s.chip.until_update.count()); },
     [](const Json& v, PcState& s) -> Read {
         if (!v.is_number_integer()) return failure(Fault::chip_unreadable);
         // In microseconds: 1 and 1000000 are accepted, 0 and 1000001 are not. A fraction such as
         // 1.5 has already failed the integer test.
         std::int64_t until = v.get<std::int64_t>();
         // The next second boundary is never past, nor more than a second away.
         if (until <= 0 || until > 1'000'000) return failure(Fault::chip_out_of_range);
         s.chip.until_update = microseconds{until};
         return std::nullopt;
     }},
    {"host_clock_shows", [](const PcState& s) { return Json(date_time_text(s.chip.host_clock_shows, 6)); },
     [](const Json& v, PcState& s) { return read_time(v, s.chip.host_clock_shows, Fault::chip_unreadable); }},
    // Only for people reading the file: never a reason to refuse it.
    {"ahead_of_true_time_seconds",
     [](const PcState& s) { return s.chip_ahead_seconds ? Json(*s.chip_ahead_seconds) : Json(nullptr); },
     [](const Json& v, PcState& s) -> Read {
         // Null, text or a missing key leaves the value unset, and no failure is returned.
         if (v.is_number()) s.chip_ahead_seconds = v.get<double>();
         return std::nullopt;
     }},
};

const Field kFields[] = {
    {"machine", [](const PcState& s) { return Json(s.machine); },
     [](const Json& v, PcState& s) { return read_text(v, s.machine); }},
    {"settings",
     [](const PcState& s) {
         Json o = Json::object();
         // The JSON object keeps one value a key, in key order. A repeated key keeps its last
         // value, and settings read back come sorted by key rather than in their earlier order.
         for (const auto& [key, value] : s.settings) o[key] = value;
         return o;
     },
     [](const Json& v, PcState& s) -> Read {
         if (!v.is_object()) return failure(Fault::unreadable);
         for (const auto& [key, value] : v.items()) {
             if (!value.is_string()) return Failure{Fault::setting_not_text, key};
             // Appends, so the state passed in must start with no settings.
             s.settings.emplace_back(key, value.get<std::string>());
         }
         return std::nullopt;
     }},
    {"chip", [](const PcState& s) { return fields_json(kChipFields, s); },
     [](const Json& v, PcState& s) {
         // Faults from inside the chip come up as the one gravest among them, then compete with
         // those of the outer fields.
         return v.is_object() ? read_fields(kChipFields, v, s) : failure(Fault::unreadable);
     }},
    {"true_time_at_off", [](const PcState& s) { return Json(date_time_text(s.true_at_off, 6)); },
     [](const Json& v, PcState& s) { return read_time(v, s.true_at_off, Fault::unreadable); }},
    {"host_time_at_off", [](const PcState& s) { return Json(date_time_text(s.host_at_off, 6)); },
     [](const Json& v, PcState& s) { return read_time(v, s.host_at_off, Fault::unreadable); }},
};

}  // namespace

std::string pc_state_text(const PcState& s) {
    Json j = {{"format", kFormat}, {"version", kPcStateVersion}};
    // update overwrites equal keys, so no row in the outer table may be called format or version.
    j.update(fields_json(kFields, s));
    return j.dump(2) + "\n";
}

std::optional<PcState> parse_pc_state(const std::string& text, std::string* why) {
    // With exceptions turned off, malformed text gives a discarded value instead of throwing.
    // Valid JSON that is not an object, such as a bare number, is refused with the same reason.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        *why = "it is not JSON";
        return std::nullopt;
    }
    if (!j.contains("format") || j["format"] != kFormat) {
        *why = "it is not a centurio-pc PC state";
        return std::nullopt;
    }
    // The version is settled before any field is read, so a file of another version is reported as
    // such and not as one with unreadable fields.
    if (!j.contains("version") || !j["version"].is_number_integer()) {
        *why = "it has no version";
        return std::nullopt;
    }
    if (j["version"] != kPcStateVersion) {
        *why = "it is of version " + j["version"].dump() + ", this centurio-pc reads version " +
               std::to_string(kPcStateVersion);
        return std::nullopt;
    }
    PcState s;
    // The condition holds when a field failed. The partly filled state is then dropped, which is
    // what lets the readers above stop halfway.
    if (Read failed = read_fields(kFields, j, s)) {
        *why = why_of(*failed);
        return std::nullopt;
    }
    return s;
}

}  // namespace machine
