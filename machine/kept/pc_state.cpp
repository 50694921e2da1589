#include "kept/pc_state.h"
#include "text/date_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <span>
#include <nlohmann/json.hpp>


namespace machine {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

constexpr const char* kFormat = "centurio-pc PC state";
// Far more than any state this program writes: a bigger file is not one.
constexpr off_t kMostBytes = 64 * 1024;

std::optional<sys_time<microseconds>> parse_time(const std::string& text) {
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0, us = 0;
    char end = 0;
    if (text.size() != 26 ||
        std::sscanf(text.c_str(), "%4d-%2u-%2u %2u:%2u:%2u.%6u%c", &y, &mo, &d, &h, &mi, &s, &us, &end) != 7)
        return std::nullopt;
    year_month_day date{year{y}, month{mo}, day{d}};
    if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return sys_days{date} + hours{h} + minutes{mi} + seconds{s} + microseconds{us};
}

std::string hex_of(const std::array<std::uint8_t, cmos::kRegisterCount>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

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

std::optional<double> chip_ahead(Machine& m) {
    if (m.rtc.config.kind == ChipKind::none) return std::nullopt;
    MachineTime t = now(m.clock);
    RtcDateTime c = rtc_read_datetime(m.rtc, m.bios.config.century_register, t);
    if (!c.valid) return std::nullopt;
    sys_seconds chip = sys_days{year{c.century * 100 + c.year} / month{static_cast<unsigned>(c.month)} /
                                day{static_cast<unsigned>(c.day)}} +
                       hours{c.hour} + minutes{c.minute} + seconds{c.second};
    return duration<double>(chip - floor<seconds>(true_now(m))).count();
}

using Settings = std::map<std::string, std::string>;

Settings settings_map(const std::vector<std::pair<std::string, std::string>>& settings) {
    return Settings(settings.begin(), settings.end());
}

// The profile a state names, with its settings; nullopt when this program
// does not know it.
std::optional<Profile> profile_of(const PcState& s, std::string* why) {
    std::optional<Profile> p = find_profile(s.machine);
    if (!p) {
        *why = "it names a machine '" + s.machine + "' this centurio-pc does not know";
        return std::nullopt;
    }
    for (const auto& [key, value] : s.settings)
        if (auto e = apply_setting(*p, key + "=" + value)) {
            *why = "its setting " + key + "=" + value + " is not known: " + *e;
            return std::nullopt;
        }
    return p;
}

std::optional<std::string> read_state_file(const fs::path& path, std::string* text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? "it is a link" : std::strerror(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return "it is not a regular file";
    }
    if (st.st_size > kMostBytes) {
        ::close(fd);
        return "it is far too large to be one";
    }
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text->size() <= static_cast<std::size_t>(kMostBytes))
        text->append(buffer, static_cast<std::size_t>(n));
    int e = errno;
    ::close(fd);
    if (n < 0) return std::strerror(e);
    return std::nullopt;
}

using Json = nlohmann::json;

// Why a state cannot be read back. Where several fields fail, the first kind
// in this order is the one reported.
enum class Fault { unreadable, setting_not_text, chip_unreadable, chip_out_of_range };

struct Failure {
    Fault fault;
    std::string setting;  // the key of a setting that is not text
};

std::string why_of(const Failure& f) {
    switch (f.fault) {
        case Fault::unreadable: return "its machine, settings, chip or times are missing or unreadable";
        case Fault::setting_not_text: return "its setting " + f.setting + " is not text";
        case Fault::chip_unreadable: return "its chip is missing or unreadable";
        case Fault::chip_out_of_range: return "its chip's timing or selected register is out of range";
    }
    return {};
}

using Read = std::optional<Failure>;  // nullopt when the field was read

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

Read read_time(const Json& v, TrueTime& to, Fault fault) {
    std::optional<TrueTime> t = v.is_string() ? parse_time(v.get<std::string>()) : std::nullopt;
    if (!t) return failure(fault);
    to = *t;
    return std::nullopt;
}

Read read_flag(const Json& v, bool& to) {
    if (!v.is_boolean()) return failure(Fault::chip_unreadable);
    to = v.get<bool>();
    return std::nullopt;
}

// The state file's fields, each written and read back by its one row: those
// inside "chip", then those beside "format" and "version".
const Field kChipFields[] = {
    {"registers", [](const PcState& s) { return Json(hex_of(s.chip.registers)); },
     [](const Json& v, PcState& s) -> Read {
         if (!v.is_string() || !bytes_of(v.get<std::string>(), s.chip.registers)) return failure(Fault::chip_unreadable);
         return std::nullopt;
     }},
    {"selected", [](const PcState& s) { return Json(s.chip.selected); },
     [](const Json& v, PcState& s) -> Read {
         if (!v.is_number_unsigned()) return failure(Fault::chip_unreadable);
         std::uint64_t selected = v.get<std::uint64_t>();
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
         for (const auto& [key, value] : s.settings) o[key] = value;
         return o;
     },
     [](const Json& v, PcState& s) -> Read {
         if (!v.is_object()) return failure(Fault::unreadable);
         for (const auto& [key, value] : v.items()) {
             if (!value.is_string()) return Failure{Fault::setting_not_text, key};
             s.settings.emplace_back(key, value.get<std::string>());
         }
         return std::nullopt;
     }},
    {"chip", [](const PcState& s) { return fields_json(kChipFields, s); },
     [](const Json& v, PcState& s) {
         return v.is_object() ? read_fields(kChipFields, v, s) : failure(Fault::unreadable);
     }},
    {"true_time_at_off", [](const PcState& s) { return Json(date_time_text(s.true_at_off, 6)); },
     [](const Json& v, PcState& s) { return read_time(v, s.true_at_off, Fault::unreadable); }},
    {"host_time_at_off", [](const PcState& s) { return Json(date_time_text(s.host_at_off, 6)); },
     [](const Json& v, PcState& s) { return read_time(v, s.host_at_off, Fault::unreadable); }},
};

std::string machine_text(const std::string& name, const Settings& settings, const Settings& base) {
    std::string text = name;
    for (const auto& [key, value] : settings) {
        auto it = base.find(key);
        if (it == base.end() || it->second != value) text += " " + key + "=" + value;
    }
    return text;
}

}  // namespace

PcState pc_state_of(Machine& m, const Profile& p, HostTime host_now) {
    PcState s;
    s.machine = p.name;
    s.settings = settings_of(p);
    s.chip_ahead_seconds = chip_ahead(m);
    s.chip = rtc_keep(m.rtc, now(m.clock));
    s.true_at_off = true_now(m);
    s.host_at_off = host_now;
    return s;
}

std::string pc_state_text(const PcState& s) {
    Json j = {{"format", kFormat}, {"version", kPcStateVersion}};
    j.update(fields_json(kFields, s));
    return j.dump(2) + "\n";
}

std::optional<PcState> parse_pc_state(const std::string& text, std::string* why) {
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        *why = "it is not JSON";
        return std::nullopt;
    }
    if (!j.contains("format") || j["format"] != kFormat) {
        *why = "it is not a centurio-pc PC state";
        return std::nullopt;
    }
    if (!j.contains("version") || !j["version"].is_number_integer()) {
        *why = "it has no version";
        return std::nullopt;
    }
    if (j["version"] != kPcStateVersion) {
        *why = "it is of version " + j["version"].dump() + ", this centurio-pc reads version " + std::to_string(kPcStateVersion);
        return std::nullopt;
    }
    PcState s;
    if (Read failed = read_fields(kFields, j, s)) {
        *why = why_of(*failed);
        return std::nullopt;
    }
    return s;
}

std::optional<std::string> save_pc_state(const fs::path& floppy, const PcState& s) {
    const std::string text = pc_state_text(s);
    // The temporary name starts with a dot too: DOS never sees it either. One
    // fixed name, so a run killed while writing leaves nothing that piles up.
    const fs::path temporary = floppy / (std::string(kPcStateFile) + ".new");
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::string(std::strerror(errno));
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    int e = ok ? 0 : errno;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        e = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && ::rename(temporary.c_str(), (floppy / kPcStateFile).c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return std::string(e ? std::strerror(e) : "short write");
    }
    return std::nullopt;
}

std::optional<PcPlan> plan_pc(const fs::path& floppy, const Profile& asked, bool machine_given,
                              const std::vector<std::string>& settings, bool start_given, std::string* error) {
    PcPlan plan{std::nullopt, asked, {}};
    const fs::path path = floppy / kPcStateFile;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return plan;  // no PC on this floppy yet
    std::string text;
    std::string why;
    std::optional<PcState> state;
    if (auto e = read_state_file(path, &text)) why = *e;
    else state = parse_pc_state(text, &why);
    std::optional<Profile> kept = state ? profile_of(*state, &why) : std::nullopt;
    if (!kept) {
        plan.notice = "the PC state '" + path.string() + "' cannot be used (" + why + "); a new PC starts";
        return plan;
    }
    if (!machine_given) {
        plan.profile = *kept;
        for (const std::string& s : settings)
            if (auto e = apply_setting(plan.profile, s)) {
                *error = "--set: " + *e;
                return std::nullopt;
            }
    }
    const Settings was = settings_map(state->settings);
    const Settings now_asked = settings_map(settings_of(plan.profile));
    const std::string kept_text = "the floppy's PC, " + machine_text(state->machine, was, settings_map(settings_of(*find_profile(state->machine)))) +
                                  ", switched off at true time " + start_text(state->true_at_off);
    if (start_given) {
        plan.notice = "--start: a new PC starts in place of " + kept_text;
        return plan;
    }
    if (plan.profile.name != state->machine || now_asked != was) {
        const std::string asked_text =
            machine_text(plan.profile.name, now_asked, settings_map(settings_of(*find_profile(plan.profile.name))));
        plan.notice = std::string(machine_given ? "--machine" : "--set") + ": a new PC starts (" + asked_text +
                      ") in place of " + kept_text;
        return plan;
    }
    plan.resumed = state;
    return plan;
}

MachineTime time_away(const PcState& s, HostTime host_now) {
    return std::max(MachineTime{0}, duration_cast<MachineTime>(host_now - s.host_at_off));
}

void resume_pc(Machine& m, const PcState& s, MachineTime away) { rtc_resume(m.rtc, s.chip, away, now(m.clock)); }

namespace {

std::string away_text(std::int64_t us) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(us) / 1e6);
    return text;
}

}  // namespace

void note_pc(Machine& m, const PcPlan& plan, MachineTime away) {
    m.pc = PcRecord{};
    m.pc.on_floppy = true;
    m.pc.new_because = plan.notice;
    if (!plan.resumed) return;
    resume_pc(m, *plan.resumed, away);
    m.pc.resumed = true;
    m.pc.away_us = away.count();
}

void keep_pc(Machine& m, const std::filesystem::path& floppy, const Profile& p) {
    HostTime host_now = floor<microseconds>(system_clock::now());
    if (auto e = save_pc_state(floppy, pc_state_of(m, p, host_now))) m.pc.keep_error = *e;
    else m.pc.kept = true;
}

std::vector<std::string> pc_lines(const PcRecord& pc, bool quiet) {
    std::vector<std::string> lines;
    if (!pc.new_because.empty()) lines.push_back(pc.new_because);
    if (pc.resumed && !quiet)
        lines.push_back("the floppy's PC was switched on again, " + away_text(pc.away_us) + " of host time after its power-off");
    if (pc.on_floppy && !pc.kept)
        lines.push_back(std::string("the PC could not be kept on the floppy: ") + pc.keep_error);
    return lines;
}

}  // namespace machine
