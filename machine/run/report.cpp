#include "host/report.h"

#include "host/run.h"
#include "host/version.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace machine {
namespace {

using namespace std::chrono;

std::string format_true(TrueTime t) {
    auto day = floor<days>(t);
    year_month_day ymd{day};
    hh_mm_ss hms{floor<milliseconds>(t - day)};
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld.%02lld", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), static_cast<long long>(hms.hours().count()),
                  static_cast<long long>(hms.minutes().count()), static_cast<long long>(hms.seconds().count()),
                  static_cast<long long>(hms.subseconds().count() / 10));
    return text;
}

// Bytes as the code points of the same number (Latin-1), so that any byte a
// program wrote stays valid JSON and can be told apart.
std::string printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

const char* end_name(RunEnd end) {
    switch (end) {
    case RunEnd::exited: return "exit";
    case RunEnd::restart: return "restart";
    case RunEnd::keys_exhausted: return "keys-exhausted";
    case RunEnd::crashed: return "crashed";
    case RunEnd::power_off: return "power-off";
    }
    return "exit";
}

double in_seconds(MachineTime t) { return duration<double>(t).count(); }

}  // namespace

std::string seconds_text(MachineTime t) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f s", in_seconds(t));
    return text;
}

std::string power_cut_text(const PowerCut& cut) {
    std::string text = seconds_text(cut.at) + " of machine time, after " + std::to_string(cut.operations) + " file operations";
    if (cut.last_op) text += std::string(" (the last a ") + file_op_name(*cut.last_op) + ")";
    return text;
}

ClockReading read_clocks(Machine& m) {
    MachineTime t = now(m.clock);
    DosDate d = dos_get_date(m.dos, t);
    DosTime tm = dos_get_time(m.dos, t);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%02d", d.year, d.month, d.day, tm.hour, tm.minute,
                  tm.second, tm.hundredths);
    ClockReading r;
    r.dos = text;
    if (m.rtc.kind == ChipKind::none) {
        r.rtc = "none";
    } else {
        RtcDateTime c = rtc_read_datetime(m.rtc, m.bios.century_register, t);
        std::snprintf(text, sizeof text, "%02d%02d-%02d-%02d %02d:%02d:%02d%s", c.century, c.year, c.month, c.day, c.hour,
                      c.minute, c.second, c.valid ? "" : " (invalid)");
        r.rtc = text;
    }
    TrueTime truth = true_now(m);
    r.true_time = format_true(truth);
    auto dos_day = sys_days{year{d.year} / month{static_cast<unsigned>(d.month)} / day{static_cast<unsigned>(d.day)}};
    auto dos_time = dos_day + hours{tm.hour} + minutes{tm.minute} + seconds{tm.second} + milliseconds{tm.hundredths * 10};
    r.error_seconds = duration<double>(dos_time - truth).count();
    return r;
}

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

std::vector<std::pair<std::string, std::string>> profile_settings(const Profile& p) { return settings_of(p); }

std::string start_text(TrueTime t) { return format_true(t); }

std::string latin1_text(const std::string& bytes) { return printable(bytes); }

std::string report_json(const RunResult& r) {
    const RunRequest& request = r.request;
    const RunOutcome& outcome = r.outcome;
    nlohmann::json j;
    j["schema"] = kReportSchema;
    j["centurio_pc"] = kVersion;
    j["machine"] = request.machine;
    j["exit_status"] = r.exit_status;
    j["summary"] = summary_line(r);
    j["boots"] = r.session.boots;
    j["boot_limit_reached"] = r.session.boot_limit_reached;
    j["runs"] = nlohmann::json::array();
    for (const ProgramRun& run : r.session.runs) {
        nlohmann::json entry{{"command_line", printable(run.command_line)}, {"end", end_name(run.end)},
                             {"stdout", printable(run.out)}, {"stderr", printable(run.err)}};
        entry["exit_status"] = run.end == RunEnd::exited ? nlohmann::json(run.exit_status) : nlohmann::json(nullptr);
        j["runs"].push_back(entry);
    }
    j["power_cuts"] = nlohmann::json::array();
    for (const PowerCut& cut : r.session.power_cuts)
        j["power_cuts"].push_back({{"at_seconds", in_seconds(cut.at)},
                                   {"operations", cut.operations},
                                   {"last_operation", cut.last_op ? nlohmann::json(file_op_name(*cut.last_op)) : nlohmann::json(nullptr)},
                                   {"bytes_written", cut.written}});
    // Each --fault and --power-off given, and whether it touched the verdict.
    j["interventions"] = nlohmann::json::array();
    for (const Intervention& v : r.interventions)
        j["interventions"].push_back({{"option", v.option},
                                      {"value", v.value},
                                      {"fired", v.fired},
                                      {"fired_before_results", v.fired_before_results}});
    j["results_shown_at_seconds"] = r.results_at ? nlohmann::json(in_seconds(*r.results_at)) : nlohmann::json(nullptr);
    j["disk"] = {{"operations", r.disk_operations}, {"bytes_written", r.disk_bytes_written}};
    j["clock"] = {{"dos", r.clock.dos}, {"rtc", r.clock.rtc}, {"true", r.clock.true_time}, {"error_seconds", r.clock.error_seconds}};
    j["floppy"] = nlohmann::json::array();
    for (const FloppyFile& f : r.floppy) j["floppy"].push_back({{"name", f.name}, {"size", f.size}});
    j["options"] = request.options();
    nlohmann::json settings = nlohmann::json::object();
    for (const auto& [key, value] : request.settings) settings[key] = value;
    j["profile"] = {{"name", request.machine}, {"settings", settings}};
    j["start"] = request.start;
    j["speed"] = request.speed;
    j["cpu"] = request.cpu;
    j["keys"] = request.keys ? nlohmann::json(*request.keys) : nlohmann::json(nullptr);
    j["faults"] = request.faults;
    j["power_off"] = request.power_off ? nlohmann::json(*request.power_off) : nlohmann::json(nullptr);
    j["off_for"] = request.off_for ? nlohmann::json(*request.off_for) : nlohmann::json(nullptr);
    j["outcome"] = outcome_name(outcome.outcome);
    j["outcome_detail"] = outcome.detail.empty() ? nlohmann::json(nullptr) : nlohmann::json(printable(outcome.detail));
    nlohmann::json results;
    // The program's own status, whichever way the test ended.
    results["status"] = outcome.results_status ? nlohmann::json(*outcome.results_status) : nlohmann::json(nullptr);
    // The flags mean something only where the test ran to its results.
    results["failed"] = outcome.results_status && outcome.outcome == Outcome::completed
                            ? nlohmann::json(failed_flags(*outcome.results_status))
                            : nlohmann::json(nullptr);
    results["character"] = outcome.results_character ? nlohmann::json(printable(std::string(1, *outcome.results_character)))
                                                     : nlohmann::json(nullptr);
    results["grid"] = nlohmann::json::array();
    for (const GridRow& row : outcome.grid)
        results["grid"].push_back({{"row", row.row}, {"label", row.label}, {"look", row.look}, {"text", printable(row.text)}});
    results["advice"] = nlohmann::json::array();
    for (const std::string& line : outcome.advice) results["advice"].push_back(printable(line));
    j["results"] = results;
    // What the screens were: the same whether or not snapshots were taken.
    j["key_waits"] = r.key_waits;
    j["display"] = {{"adapter", r.display.mono ? "mono" : "colour"},
                    {"mode", r.display.mode},
                    {"columns", r.display.columns},
                    {"cursor", r.display.cursor}};
    // The floppy's own PC, when the run was on a floppy of the user's.
    if (r.pc.on_floppy)
        j["pc"] = {{"resumed", r.pc.resumed},
                   {"away_seconds", r.pc.resumed ? nlohmann::json(static_cast<double>(r.pc.away_us) / 1e6) : nlohmann::json(nullptr)},
                   {"new_pc", r.pc.new_because.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.pc.new_because)},
                   {"kept", r.pc.kept}};
    else
        j["pc"] = nullptr;
    return j.dump(2) + "\n";
}

}  // namespace machine
