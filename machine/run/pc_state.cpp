/*
 * Keeps a PC's settings, clock chip and power-off times as JSON in one file on the floppy and
 * brings that PC back on a later run. plan_pc reads the file and chooses between resuming and a
 * new PC, note_pc hands the kept chip to the powered-on machine, and keep_pc writes the file again
 * at the power-off. pc_lines comes last, because it reports what those two left in the machine's
 * PcRecord. pc_state_text and parse_pc_state must agree on each key and on the time format. A file
 * that fails a check does not stop the run: the reason goes into the plan's notice and a new PC
 * starts.
 */
#include "run/pc_state.h"
#include "text/date_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "run/report.h"

namespace machine {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// Written into the file and compared for equality when it is read, so changing this text makes
// files kept so far unusable.
constexpr const char* kFormat = "centurio-pc PC state";
// Far more than any state this program writes: a bigger file is not one.
constexpr off_t kMostBytes = 64 * 1024;

// Reads the form "1999-12-31 23:59:50.000000", which is 26 characters long, as date_time_text is
// asked to write it with six decimals.
std::optional<sys_time<microseconds>> parse_time(const std::string& text) {
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0, us = 0;
    char end = 0;
    // The widths in the format are upper limits only, so the length check is what refuses short
    // fields such as a one-digit month. The final %c must find nothing: seven conversions mean the
    // text ended after the microseconds, eight that something followed.
    if (text.size() != 26 ||
        std::sscanf(text.c_str(), "%4d-%2u-%2u %2u:%2u:%2u.%6u%c", &y, &mo, &d, &h, &mi, &s, &us, &end) != 7)
        return std::nullopt;
    year_month_day date{year{y}, month{mo}, day{d}};
    // ok() refuses dates such as 30 February. The microseconds need no check, as six digits cannot
    // pass 999999.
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

// On failure the array may already be partly overwritten; parse_pc_state then throws the whole
// state away.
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
        // The high digit comes first, as hex_of writes it: "3F" gives 3 << 4 | 15, which is 63.
        bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return true;
}

std::optional<double> chip_ahead(Machine& m) {
    if (m.rtc.kind == ChipKind::none) return std::nullopt;
    MachineTime t = now(m.clock);
    RtcDateTime c = rtc_read_datetime(m.rtc, m.bios.century_register, t);
    if (!c.valid) return std::nullopt;
    sys_seconds chip = sys_days{year{c.century * 100 + c.year} / month{static_cast<unsigned>(c.month)} /
                                day{static_cast<unsigned>(c.day)}} +
                       hours{c.hour} + minutes{c.minute} + seconds{c.second};
    // The chip shows whole seconds, so the true time is cut to whole seconds as well: a chip at
    // 12:00:05 against a true 12:00:03.7 is 2 s ahead. A chip that is behind gives a negative
    // number.
    return duration<double>(chip - floor<seconds>(true_now(m))).count();
}

using Settings = std::map<std::string, std::string>;

// As maps, two lists of settings compare equal whatever order their keys came in.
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
    // The settings go one by one onto a fresh copy of the named profile, and the first one refused
    // gives up the whole state, so a PC is never resumed with only part of its settings.
    for (const auto& [key, value] : s.settings)
        if (auto e = apply_setting(*p, key + "=" + value)) {
            *why = "its setting " + key + "=" + value + " is not known: " + *e;
            return std::nullopt;
        }
    return p;
}

// Returns the reason for a failure, and nullopt when the text was read: the reverse of the
// parsers, where nullopt is the failure.
std::optional<std::string> read_state_file(const fs::path& path, std::string* text) {
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open from waiting for a
    // writer if the name is a FIFO. The type is then checked on the open descriptor, so it is the
    // file being read that was checked.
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
    // The size is watched here too, because the file can grow after fstat; the text passes the
    // limit by at most one buffer.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text->size() <= static_cast<std::size_t>(kMostBytes))
        text->append(buffer, static_cast<std::size_t>(n));
    // Saved before close, which may set errno itself.
    int e = errno;
    ::close(fd);
    if (n < 0) return std::strerror(e);
    return std::nullopt;
}

std::string machine_text(const std::string& name, const Settings& settings, const Settings& base) {
    std::string text = name;
    for (const auto& [key, value] : settings) {
        // Only settings that differ from the base profile are named: with a base of a=1 b=2 and
        // settings a=1 b=3, the text is the name and "b=3".
        auto it = base.find(key);
        if (it == base.end() || it->second != value) text += " " + key + "=" + value;
    }
    return text;
}

}  // namespace

// host_now must be the host time of the power-off itself, since time_away later measures from it.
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
    // The library's default object sorts its keys, so the settings are read back in alphabetical
    // order and not in the profile's. plan_pc compares them as maps, where this makes no
    // difference.
    nlohmann::json settings = nlohmann::json::object();
    for (const auto& [key, value] : s.settings) settings[key] = value;
    nlohmann::json chip = {{"registers", hex_of(s.chip.registers)},
                           {"selected", s.chip.selected},
                           {"contents_lost", s.chip.contents_lost},
                           {"hour_back_pending", s.chip.hour_back_pending},
                           {"next_second_after_us", s.chip.until_update.count()},
                           {"host_clock_shows", date_time_text(s.chip.host_clock_shows, 6)}};
    // An unknown value is written as null; parse_pc_state takes null, or a missing key, as no
    // value.
    chip["ahead_of_true_time_seconds"] = s.chip_ahead_seconds ? nlohmann::json(*s.chip_ahead_seconds) : nlohmann::json(nullptr);
    nlohmann::json j = {{"format", kFormat},
                        {"version", kPcStateVersion},
                        {"machine", s.machine},
                        {"settings", settings},
                        {"chip", chip},
                        {"true_time_at_off", date_time_text(s.true_at_off, 6)},
                        {"host_time_at_off", date_time_text(s.host_at_off, 6)}};
    return j.dump(2) + "\n";
}

// Format and version are checked before any other field, so a file of another version is reported
// as that and not as one with missing parts.
std::optional<PcState> parse_pc_state(const std::string& text, std::string* why) {
    // The false turns exceptions off: broken text gives a discarded value, tested next.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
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
    auto text_at = [](const nlohmann::json& o, const char* key) -> std::optional<std::string> {
        // contains has to come first, because [] on a const object needs the key to be there.
        if (!o.contains(key) || !o[key].is_string()) return std::nullopt;
        return o[key].get<std::string>();
    };
    auto flag_at = [](const nlohmann::json& o, const char* key) -> std::optional<bool> {
        if (!o.contains(key) || !o[key].is_boolean()) return std::nullopt;
        return o[key].get<bool>();
    };
    PcState s;
    auto machine = text_at(j, "machine");
    auto true_at = text_at(j, "true_time_at_off");
    auto host_at = text_at(j, "host_time_at_off");
    std::optional<TrueTime> true_time = true_at ? parse_time(*true_at) : std::nullopt;
    std::optional<HostTime> host_time = host_at ? parse_time(*host_at) : std::nullopt;
    if (!machine || !true_time || !host_time || !j.contains("settings") || !j["settings"].is_object() ||
        !j.contains("chip") || !j["chip"].is_object()) {
        *why = "its machine, settings, chip or times are missing or unreadable";
        return std::nullopt;
    }
    s.machine = *machine;
    s.true_at_off = *true_time;
    s.host_at_off = *host_time;
    for (const auto& [key, value] : j["settings"].items()) {
        if (!value.is_string()) {
            *why = "its setting " + key + " is not text";
            return std::nullopt;
        }
        s.settings.emplace_back(key, value.get<std::string>());
    }
    const nlohmann::json& c = j["chip"];
    auto registers = text_at(c, "registers");
    auto shows = text_at(c, "host_clock_shows");
    std::optional<HostTime> shows_time = shows ? parse_time(*shows) : std::nullopt;
    auto lost = flag_at(c, "contents_lost");
    auto hour_back = flag_at(c, "hour_back_pending");
    bool numbers = c.contains("selected") && c["selected"].is_number_unsigned() && c.contains("next_second_after_us") &&
                   c["next_second_after_us"].is_number_integer();
    if (!registers || !bytes_of(*registers, s.chip.registers) || !shows_time || !lost || !hour_back || !numbers) {
        *why = "its chip is missing or unreadable";
        return std::nullopt;
    }
    // Both are read into wide types and checked before narrowing. Cast to 8 bits first, a selected
    // register of 256 would turn into 0 and pass. A wait of 1,000,000 is still accepted, 0 is not.
    std::int64_t until = c["next_second_after_us"].get<std::int64_t>();
    std::uint64_t selected = c["selected"].get<std::uint64_t>();
    // The next second boundary is never past, nor more than a second away.
    if (until <= 0 || until > 1'000'000 || selected >= cmos::kRegisterCount) {
        *why = "its chip's timing or selected register is out of range";
        return std::nullopt;
    }
    s.chip.until_update = microseconds{until};
    s.chip.selected = static_cast<std::uint8_t>(selected);
    s.chip.contents_lost = *lost;
    s.chip.hour_back_pending = *hour_back;
    s.chip.host_clock_shows = *shows_time;
    // The one field that cannot make the state fail, as nothing is restored from it.
    if (c.contains("ahead_of_true_time_seconds") && c["ahead_of_true_time_seconds"].is_number())
        s.chip_ahead_seconds = c["ahead_of_true_time_seconds"].get<double>();
    return s;
}

// Returns nullopt on success, otherwise the reason. Until the rename the old state file is
// untouched, so a failure at any earlier step leaves the previous PC in place.
std::optional<std::string> save_pc_state(const fs::path& floppy, const PcState& s) {
    const std::string text = pc_state_text(s);
    // The temporary name starts with a dot too: DOS never sees it either. One
    // fixed name, so a run killed while writing leaves nothing that piles up.
    const fs::path temporary = floppy / (std::string(kPcStateFile) + ".new");
    // O_TRUNC clears what a killed run left under this name, and O_NOFOLLOW makes a link there an
    // error instead of writing to its target.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::string(std::strerror(errno));
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        // write may take only part of the text, so done moves on by what was taken. An interrupted
        // call is tried again, and one that takes nothing ends the loop as a failure.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    int e = ok ? 0 : errno;
    // The data must reach the disk before the rename; otherwise a crash of the host could leave
    // the final name on an incomplete file.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        e = errno;
    }
    // Some file systems report a write error only at close, so this counts as a failure too. An
    // earlier error keeps its own errno.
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

// Nullopt comes back only for a setting that does not apply. Otherwise the plan holds the profile
// to power on, and resumed is set only when the floppy's PC goes on.
std::optional<PcPlan> plan_pc(const fs::path& floppy, const Profile& asked, bool machine_given,
                              const std::vector<std::string>& settings, bool start_given, std::string* error) {
    PcPlan plan{std::nullopt, asked, {}};
    const fs::path path = floppy / kPcStateFile;
    struct stat st {};
    // lstat sees a link itself, so even one that points nowhere goes on to read_state_file and is
    // reported, instead of passing for a floppy without a PC.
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
    // With --machine the asked profile stands as it came, and the settings list is not applied to
    // it here.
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
    // Dereferencing find_profile relies on profile_of having found this same name above.
    const std::string kept_text = "the floppy's PC, " + machine_text(state->machine, was, settings_map(settings_of(*find_profile(state->machine)))) +
                                  ", switched off at true time " + start_text(state->true_at_off);
    // Comes before the comparison, so --start gives a new PC even when nothing else differs.
    if (start_given) {
        plan.notice = "--start: a new PC starts in place of " + kept_text;
        return plan;
    }
    // A --set that repeats the kept value changes nothing and still resumes; with a=1 kept, a=1
    // goes on with the same PC and a=2 starts a new one.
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
    // Switched off at 12:00:10 and on again at 12:00:04 by the host's clock, the difference is -6
    // s and becomes 0, so the chip is never counted backwards.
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
    // The whole record is replaced, so this must run before keep_pc, whose kept or keep_error
    // would otherwise be lost.
    m.pc = PcRecord{};
    m.pc.on_floppy = true;
    m.pc.new_because = plan.notice;
    if (!plan.resumed) return;
    resume_pc(m, *plan.resumed, away);
    m.pc.resumed = true;
    // The count goes in unconverted and away_text divides by 1e6, so MachineTime has to tick in
    // microseconds for the printed seconds to be right.
    m.pc.away_us = away.count();
}

void keep_pc(Machine& m, const std::filesystem::path& floppy, const Profile& p) {
    // Cut to microseconds, the precision the file holds, so the time reads back unchanged.
    HostTime host_now = floor<microseconds>(system_clock::now());
    // A failed save does not end the run; its reason waits in the record for pc_lines.
    if (auto e = save_pc_state(floppy, pc_state_of(m, p, host_now))) m.pc.keep_error = *e;
    else m.pc.kept = true;
}

std::vector<std::string> pc_lines(const PcRecord& pc, bool quiet) {
    std::vector<std::string> lines;
    if (!pc.new_because.empty()) lines.push_back(pc.new_because);
    // quiet silences only this line; the notice of a new PC and a failure to keep it are still
    // told.
    if (pc.resumed && !quiet)
        lines.push_back("the floppy's PC was switched on again, " + away_text(pc.away_us) + " of host time after its power-off");
    // kept stays false until keep_pc succeeds, so calling this before the power-off would report a
    // failure with no reason.
    if (pc.on_floppy && !pc.kept)
        lines.push_back(std::string("the PC could not be kept on the floppy: ") + pc.keep_error);
    return lines;
}

}  // namespace machine
