// SPDX-License-Identifier: MIT
#include "run/report.h"

#include "run/version.h"
#include "text/date_time.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace machine {
namespace {

using namespace std::chrono;

// Turns a finished run into one JSON document, ending in a newline. report_json fills a single
// object from the RunResult, partly itself and partly through helpers that either return a
// finished value or add their keys to the object passed in. Bytes that came from the DOS side,
// such as program output and screen text, go through latin1_text first, because the JSON library
// accepts only valid UTF-8 when it writes. A value that does not apply is mostly written as null
// rather than left out, so a reader finds the same top-level keys after every run.
const char* end_name(RunEnd end) {
    switch (end) {
    case RunEnd::exited:
        return "exit";
    case RunEnd::restart:
        return "restart";
    case RunEnd::keys_exhausted:
        return "keys-exhausted";
    case RunEnd::crashed:
        return "crashed";
    case RunEnd::power_off:
        return "power-off";
    }
    // Reached only if the value matches no enumerator; with no default in the switch, compilers
    // can warn when a new RunEnd lacks a name.
    return "exit";
}

double in_seconds(MachineTime t) { return duration<double>(t).count(); }

}  // namespace

// Treats each byte as the Latin-1 character of the same number and writes it as UTF-8, so any byte
// string becomes valid. Call it once per text: a second pass would encode the two-byte sequences
// again.
std::string latin1_text(const std::string& bytes) {
    std::string out;
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative and
    // pass the ASCII test below.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // The top two bits go in the lead byte and the low six in the next: 0xE9 gives 0xC0 |
            // 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

nlohmann::json runs_json(const Session& session) {
    // Made an array at the start so that a session with no runs gives [] and not null.
    nlohmann::json runs = nlohmann::json::array();
    for (const ProgramRun& run : session.runs) {
        nlohmann::json entry{{"command_line", latin1_text(run.command_line)},
                             {"end", end_name(run.end)},
                             {"stdout", latin1_text(run.out)},
                             {"stderr", latin1_text(run.err)}};
        // Only a run that exited has a status to tell; null keeps a crash or power cut from
        // reading as a status of 0.
        entry["exit_status"] = run.end == RunEnd::exited ? nlohmann::json(run.exit_status) : nlohmann::json(nullptr);
        runs.push_back(entry);
    }
    return runs;
}

// The power cuts, and each --fault and --power-off given with whether it
// touched the verdict.
void add_interventions(nlohmann::json& j, const RunResult& r) {
    j["power_cuts"] = nlohmann::json::array();
    for (const PowerCut& cut : r.session.power_cuts)
        j["power_cuts"].push_back(
            {{"at_seconds", in_seconds(cut.at)},
             {"operations", cut.operations},
             {"last_operation", cut.last_op ? nlohmann::json(file_op_name(*cut.last_op)) : nlohmann::json(nullptr)},
             {"bytes_written", cut.written}});
    j["interventions"] = nlohmann::json::array();
    for (const Intervention& v : r.interventions)
        j["interventions"].push_back({{"option", v.option},
                                      {"value", v.value},
                                      {"fired", v.fired},
                                      {"fired_before_results", v.fired_before_results}});
}

// The request as made ready: what replays the run.
void add_request(nlohmann::json& j, const RunRequest& request) {
    j["options"] = request.options();
    nlohmann::json settings = nlohmann::json::object();
    // Splits at the first '=', so a value may hold further ones: A=B=C gives key A and value B=C.
    // If a key is repeated, the last value stands.
    for (const std::string& s : request.settings) settings[s.substr(0, s.find('='))] = s.substr(s.find('=') + 1);
    j["profile"] = {{"name", request.machine.value_or(kDefaultMachine)}, {"settings", settings}};
    // With no start given this is an empty string, not null as for the optional values below.
    j["start"] = request.start ? start_text(*request.start) : "";
    j["speed"] = speed_text(request);
    j["cpu"] = cpu_name(cpu_of(request));
    const std::optional<std::string> keys = keys_text(request);
    j["keys"] = keys ? nlohmann::json(*keys) : nlohmann::json(nullptr);
    j["faults"] = fault_texts(request);
    j["power_off"] = request.power_off ? nlohmann::json(request.power_off->text) : nlohmann::json(nullptr);
    j["off_for"] = request.off_for ? nlohmann::json(request.off_for->text) : nlohmann::json(nullptr);
    j["back_at_true_time"] = request.back_at_true_time;
}

// In "failed", an empty list means the test completed with no flag set, while null means there is
// no verdict. A completed status of 5 has bits 0 and 2 set and lists CMOSRol and BIOSFix.
nlohmann::json results_json(const RunOutcome& outcome) {
    nlohmann::json results;
    // The program's own status, whichever way the test ended.
    results["status"] = outcome.results_status ? nlohmann::json(*outcome.results_status) : nlohmann::json(nullptr);
    // The flags mean something only where the test ran to its results.
    results["failed"] = outcome.results_status && outcome.outcome == Outcome::completed
                            ? nlohmann::json(failed_flags(*outcome.results_status))
                            : nlohmann::json(nullptr);
    results["character"] = outcome.results_character
                               ? nlohmann::json(latin1_text(std::string(1, *outcome.results_character)))
                               : nlohmann::json(nullptr);
    results["grid"] = nlohmann::json::array();
    for (const GridRow& row : outcome.grid)
        results["grid"].push_back(
            {{"row", row.row}, {"label", row.label}, {"look", row.look}, {"text", latin1_text(row.text)}});
    results["resumed"] = outcome.resumed;
    results["not_retested"] = outcome.not_retested;
    results["advice"] = nlohmann::json::array();
    for (const std::string& line : outcome.advice) results["advice"].push_back(latin1_text(line));
    return results;
}

// The floppy's own PC, when the run was on a floppy of the user's.
nlohmann::json kept_pc_json(const RunResult& r) {
    if (!r.pc.on_floppy) return nullptr;
    // The time away is counted in microseconds and reported in seconds, so 2500000 becomes 2.5; it
    // is null unless the PC was resumed.
    return {{"resumed", r.pc.resumed},
            {"away_seconds",
             r.pc.resumed ? nlohmann::json(static_cast<double>(r.pc.away_us) / 1e6) : nlohmann::json(nullptr)},
            {"new_pc", r.pc.new_because.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.pc.new_because)},
            {"kept", r.pc.kept}};
}

}  // namespace

// The library's default object sorts its keys, so the order of these assignments does not show in
// the output.
std::string report_json(const RunResult& r) {
    const RunRequest& request = r.request;
    const RunOutcome& outcome = r.outcome;
    nlohmann::json j;
    j["schema"] = kReportSchema;
    j["centurio_pc"] = kVersion;
    j["machine"] = request.machine.value_or(kDefaultMachine);
    j["exit_status"] = r.exit_status;
    j["summary"] = summary_line(r);
    j["boots"] = r.session.boots;
    j["boot_limit_reached"] = r.session.boot_limit_reached;
    j["post_screens"] = r.post_screens;
    j["runs"] = runs_json(r.session);
    add_interventions(j, r);
    j["results_shown_at_seconds"] = r.results_at ? nlohmann::json(in_seconds(*r.results_at)) : nlohmann::json(nullptr);
    j["disk"] = {{"operations", r.disk_operations}, {"bytes_written", r.disk_bytes_written}};
    j["clock"] = {{"dos", r.clock.dos},
                  {"rtc", r.clock.rtc},
                  {"true", r.clock.true_time},
                  {"error_seconds", r.clock.error_seconds}};
    j["log_line"] = r.log_line ? nlohmann::json(latin1_text(*r.log_line)) : nlohmann::json(nullptr);
    j["floppy"] = nlohmann::json::array();
    for (const FloppyFile& f : r.floppy) j["floppy"].push_back({{"name", f.name}, {"size", f.size}});
    add_request(j, request);
    j["outcome"] = outcome_name(outcome.outcome);
    j["outcome_detail"] =
        outcome.detail.empty() ? nlohmann::json(nullptr) : nlohmann::json(latin1_text(outcome.detail));
    j["results"] = results_json(outcome);
    // What the screens were: the same whether or not snapshots were taken.
    j["key_waits"] = r.key_waits;
    j["display"] = {{"adapter", r.display.mono ? "mono" : "colour"},
                    {"mode", r.display.mode},
                    {"columns", r.display.columns},
                    {"cursor", r.display.cursor}};
    j["pc"] = kept_pc_json(r);
    // dump throws on a string that is not valid UTF-8, so a new field holding raw DOS bytes must
    // be passed through latin1_text before it gets here.
    return j.dump(2) + "\n";
}

}  // namespace machine
