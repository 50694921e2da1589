// SPDX-License-Identifier: MIT
#include "run/matrix.h"
#include "text/date_time.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "text/clock_text.h"
#include "run/check.h"
#include "run/run.h"
#include "pc/test_disk.h"
#include "run/version.h"

namespace machine {
namespace {

namespace fs = std::filesystem;

// The disk as a fresh test disk again: what the last machine left goes.
std::optional<std::string> fresh_disk(const fs::path& dir) {
    std::error_code ec;
    // Removes the entries and not the folder itself, so `dir` is still there for
    // prepare_test_disk.
    for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
    return prepare_test_disk(dir);
}

// Runs one machine on a freshly prepared disk. A disk or image copy that cannot be made gives a
// not_run row with exit status 66, and a refused run gives a not_run row with its own status, so
// one machine's trouble does not end the table. An exception is not caught here and reaches
// run_matrix.
MatrixRow run_one(const MatrixMachine& machine, const MatrixRun& how, ProgramLoader& loader) {
    MatrixRow row{machine, {}, 0, 0};
    if (auto error = fresh_disk(how.row.floppy)) {
        row.outcome.outcome = Outcome::not_run;
        row.outcome.detail = *error;
        row.exit_status = 66;
        return row;
    }
    RunSpec spec = how.row;
    // Each machine boots its own copy of the image as given, so one row's writes meet no other.
    std::optional<fs::path> image_copy;
    if (how.row.request.image) {
        // concat adds no separator, so a disk at d/row-0 has its image copy at d/row-0.img, beside
        // the folder. Workers have different folders and so different copies.
        image_copy = fs::path(how.row.floppy).concat(".img");
        std::error_code ec;
        fs::copy_file(*how.row.request.image, *image_copy, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            row.outcome.outcome = Outcome::not_run;
            row.outcome.detail = "--image: " + *how.row.request.image + ": " + ec.message();
            row.exit_status = 66;
            return row;
        }
        spec.request.image = image_copy->string();
    }
    // The copied spec still describes the machine it was checked for. Profile, name and settings
    // are replaced together so that the request and the profile speak of the same machine.
    spec.profile = machine.profile;
    spec.request.machine = machine.profile.name;
    spec.request.settings = setting_texts(machine.profile);
    spec.loader = &loader;
    RunResult result = run_pc(spec);
    // Comes before the refusal is looked at, so a refused run leaves no image copy either.
    if (image_copy) {
        std::error_code ec;
        fs::remove(*image_copy, ec);
    }
    if (result.refused) {
        row.outcome.outcome = Outcome::not_run;
        row.outcome.detail = *result.refused;
        row.exit_status = result.exit_status;
        return row;
    }
    row.outcome = std::move(result.outcome);
    row.exit_status = result.exit_status;
    row.restore_error_seconds = result.clock.error_seconds;
    return row;
}

// Gives words short enough for the table's six-wide cells without a cut. A blank cell stays empty,
// which keeps it apart from the "-" that matrix_table writes where the grid has no such row.
std::string short_look(const std::string& look) {
    if (look == "pass") return "Pass";
    if (look == "fail") return "Fail";
    if (look == "n/a") return "N/A";
    if (look == "testing") return "Test";
    if (look == "not-retested") return "R";
    if (look == "blank") return "";
    return "?";
}

// The advice in a word or two: what to install, or that nothing can fix it.
std::string short_advice(const MatrixRow& row) {
    const RunOutcome& o = row.outcome;
    // A test that did not complete shows how it ended in the advice column.
    if (o.outcome != Outcome::completed)
        return std::string(outcome_name(o.outcome)) + (o.detail.empty() ? "" : ": " + o.detail);
    if (o.advice.empty()) return "none";
    std::string text;
    for (const std::string& line : o.advice) {
        // One such line decides the whole cell and drops the installs gathered so far.
        if (line.find("cannot fix") != std::string::npos) return "cannot fix";
        // Only the first word of a line is kept, so lines beginning "A " and "B " give "install A,
        // B".
        text += (text.empty() ? "install " : ", ") + line.substr(0, line.find(' '));
    }
    return text;
}

// A cell of the text table: cut with "..." where it would run into the next
// column, so at least one blank always parts them.
std::string padded(std::string text, std::size_t width) {
    // Text as long as the column is cut too, since it would leave no blank: at width 6, "Failed"
    // becomes "Fa..." and one blank. At 4 or less there is no room for the dots, and the text is
    // cut to one less than the width.
    if (text.size() >= width) text = width > 4 ? text.substr(0, width - 4) + "..." : text.substr(0, width - 1);
    text.resize(width, ' ');
    return text;
}

// The columns that name a row's machine: the profile, or each crossed key's value.
std::vector<std::string> name_heads(const std::vector<MatrixRow>& rows) {
    std::vector<std::string> heads{"machine"};
    // The first row speaks for all of them, because matrix_machines crosses the same keys in the
    // same order into every machine.
    if (!rows.empty() && !rows[0].machine.varied.empty()) {
        heads.clear();
        for (const auto& [key, value] : rows[0].machine.varied) heads.push_back(key);
    }
    return heads;
}

// Gives as many cells as name_heads gives heads, the name alone or one value for each crossed key;
// the table and the CSV pair them by position.
std::vector<std::string> name_cells(const MatrixRow& r) {
    std::vector<std::string> cells;
    if (r.machine.varied.empty()) cells.push_back(r.machine.name);
    for (const auto& [key, value] : r.machine.varied) cells.push_back(value);
    return cells;
}

// The two header lines over the grid columns. A pair's position is the index of its row in the
// outcome's grid, so the order matters; matrix_csv joins a pair into one head, such as "BIOS
// 2000".
constexpr std::array<std::pair<const char*, const char*>, 7> kGridHeads = {{
    {"BIOS", "2000"},
    {"RTC", "roll"},
    {"BIOS", "roll"},
    {"BIOS", "fix"},
    {"BIOS", "leap"},
    {"Force", "29Feb"},
    {"RTC", "leap"},
}};

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a "b" becomes "a ""b""".
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A line break within a field stays inside the quotes csv_field adds, so the CR LF put here is
// what ends the record.
std::string csv_line(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        line += csv_field(fields[i]);
    }
    return line + "\r\n";
}

}  // namespace

// Without varied keys, gives every profile with the fixed settings applied and ignores `base`.
// With them, starts from `base` and multiplies the list by each key's values in turn: keys of 3
// and 2 values give 6 machines, the last key changing fastest. The first setting or key that is
// refused ends it with nullopt and the reason in *error.
std::optional<std::vector<MatrixMachine>> matrix_machines(const Profile& base, const std::vector<std::string>& fixed,
                                                          const std::vector<std::string>& varied, std::string* error) {
    // Takes the profile by value, so the settings land on a copy and the caller's profile stays as
    // it was.
    auto with_fixed = [&](Profile p) -> std::optional<Profile> {
        for (const std::string& s : fixed)
            if (auto e = apply_setting(p, s)) {
                *error = *e;
                return std::nullopt;
            }
        return p;
    };
    std::vector<MatrixMachine> machines;
    if (varied.empty()) {
        for (const Profile& p : profiles()) {
            auto fixed_p = with_fixed(p);
            if (!fixed_p) return std::nullopt;
            machines.push_back({p.name, *fixed_p, {}});
        }
        return machines;
    }
    auto start = with_fixed(base);
    if (!start) return std::nullopt;
    // One unnamed machine to multiply; from an empty list the crossing below would make nothing.
    machines.push_back({"", *start, {}});
    for (const std::string& key : varied) {
        const auto keys = profile_keys();
        const auto known = std::find_if(keys.begin(), keys.end(), [&](const ProfileKey& k) { return k.key == key; });
        if (known == keys.end()) {
            std::string names;
            for (const ProfileKey& k : keys) names += (names.empty() ? "" : ", ") + std::string(k.key);
            *error = "unknown key '" + key + "'; the keys are " + names;
            return std::nullopt;
        }
        const std::vector<std::string_view> choices = known->choices();
        // Crossing with no values would empty the list and lose the machines built so far, so such
        // a key is refused.
        if (choices.empty()) {
            *error =
                "'" + key + "' has no list of values to run through; give it one value with --set " + key + "=VALUE";
            return std::nullopt;
        }
        std::vector<MatrixMachine> crossed;
        for (const MatrixMachine& m : machines)
            for (std::string_view value : choices) {
                MatrixMachine next = m;
                if (auto e = apply_setting(next.profile, key + "=" + std::string(value))) {
                    *error = *e;
                    return std::nullopt;
                }
                next.varied.emplace_back(key, value);
                // Builds names such as "a=1 b=2", in the order the keys were given.
                next.name += (next.name.empty() ? "" : " ") + key + "=" + std::string(value);
                crossed.push_back(std::move(next));
            }
        // This key's results are what the next key multiplies.
        machines = std::move(crossed);
    }
    return machines;
}

// Returns the rows in the order of `machines`, however they are run. A single worker runs them in
// this thread on the folder given in `how`; several workers each take a subfolder and claim
// machines from a shared counter until none are left.
std::vector<MatrixRow> run_matrix(const std::vector<MatrixMachine>& machines, const MatrixRun& how,
                                  ProgramLoader& loader) {
    std::vector<MatrixRow> rows;
    rows.reserve(machines.size());
    // The program's loader holds one program at a time; an image's rows never use it.
    const std::size_t workers =
        how.row.request.image ? std::min<std::size_t>(machines.size(), std::thread::hardware_concurrency()) : 1;
    // hardware_concurrency() may return 0 when it cannot tell, and an empty list gives 0 workers
    // as well; both are handled here without threads.
    if (workers <= 1) {
        for (const MatrixMachine& machine : machines) rows.push_back(run_one(machine, how, loader));
        return rows;
    }
    // Sized before a thread starts. Each worker then writes only the elements it has claimed, so
    // the vector never moves under another worker and needs no lock.
    rows.resize(machines.size(), MatrixRow{{}, {}, 0, 0});
    // fetch_add hands out each index once; a worker stops at the first value past the end.
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> errors(workers);
    auto work = [&](std::size_t worker) {
        MatrixRun own = how;
        // run_one clears its disk folder before each machine, so workers sharing one would delete
        // each other's files.
        own.row.floppy = how.row.floppy / ("row-" + std::to_string(worker));
        std::error_code ec;
        fs::create_directories(own.row.floppy, ec);
        try {
            for (std::size_t i; (i = next.fetch_add(1)) < machines.size();) rows[i] = run_one(machines[i], own, loader);
        } catch (...) {
            // An exception leaving a thread's function would end the process through
            // std::terminate, so it is kept for run_matrix to rethrow.
            errors[worker] = std::current_exception();
            next = machines.size();  // the others stop after their row
        }
        fs::remove_all(own.row.floppy, ec);
    };
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(work, w);
    // `work` refers to locals of this function, so every thread has to end before `errors` is read
    // or the function returns.
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
    return rows;
}

std::string matrix_table(const std::vector<MatrixRow>& rows) {
    // Crossed keys get a column each, headed by the key; profiles their name.
    const std::vector<std::string> heads = name_heads(rows);
    std::vector<std::size_t> widths;
    // Two more than the longest text in the column, here and for the cells below, so padded never
    // cuts a name and two blanks follow the longest.
    for (const std::string& h : heads) widths.push_back(h.size() + 2);
    for (const MatrixRow& r : rows) {
        std::vector<std::string> cells = name_cells(r);
        for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], cells[i].size() + 2);
    }
    std::size_t name_width = 0;
    for (std::size_t w : widths) name_width += w;
    constexpr std::size_t kCell = 6;
    constexpr std::size_t kAdvice = 30;
    // One blank cell as wide as all the name columns together, so that the upper heads stand over
    // the lower ones.
    std::string text = padded("", name_width);
    for (const auto& [top, bottom] : kGridHeads) text += padded(top, kCell);
    // The two blank cells lie over the char and advice columns. "exit" and its four blanks fill
    // the 8 places to which each row's exit status is padded.
    text += padded("", 6) + padded("", kAdvice) + "exit    restore\n";
    for (std::size_t i = 0; i < heads.size(); ++i) text += padded(heads[i], widths[i]);
    for (const auto& [top, bottom] : kGridHeads) text += padded(bottom, kCell);
    text += padded("char", 6) + padded("advice (or how it ended)", kAdvice) + "status  error\n";
    for (const MatrixRow& r : rows) {
        std::vector<std::string> cells = name_cells(r);
        for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) text += padded(cells[i], widths[i]);
        for (std::size_t i = 0; i < kGridHeads.size(); ++i)
            text += padded(i < r.outcome.grid.size() ? short_look(r.outcome.grid[i].look) : "-", kCell);
        std::string character = "-";
        if (r.outcome.results_character) {
            // Where plain char is signed, a byte such as 0x80 would widen to a negative int and
            // print with leading Fs. Printable characters are shown in quotes, as 'A', and others
            // by their code, as 0x1B.
            unsigned char c = static_cast<unsigned char>(*r.outcome.results_character);
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", c);
            character = c >= 0x20 && c < 0x7F ? std::string{'\'', static_cast<char>(c), '\''} : std::string(code);
        }
        text += padded(character, 6) + padded(short_advice(r), kAdvice) + padded(std::to_string(r.exit_status), 8);
        text += clock_error_text(r.restore_error_seconds) + "\n";
    }
    return text;
}

// Carries the same rows as matrix_table, but with the grid's own text and the advice in full,
// uncut. Fields are pushed in the order of the heads, and only that order ties a value to its
// head, so a new column has to go into both lists at the same place.
std::string matrix_csv(const std::vector<MatrixRow>& rows) {
    std::vector<std::string> head = name_heads(rows);
    head.push_back("outcome");
    for (const auto& [top, bottom] : kGridHeads) head.push_back(std::string(top) + " " + bottom);
    for (const char* h : {"character", "advice", "outcome_detail", "exit_status", "restore_error_seconds"})
        head.push_back(h);
    std::string text = csv_line(head);
    for (const MatrixRow& r : rows) {
        std::vector<std::string> fields = name_cells(r);
        fields.push_back(std::string(outcome_name(r.outcome.outcome)));
        for (std::size_t i = 0; i < kGridHeads.size(); ++i)
            fields.push_back(i < r.outcome.grid.size() ? latin1_text(r.outcome.grid[i].text) : "");
        fields.push_back(r.outcome.results_character ? latin1_text(std::string(1, *r.outcome.results_character)) : "");
        std::string advice;
        for (const std::string& line : r.outcome.advice) {
            // The advice lines share one field, parted by line breaks, which makes csv_field quote
            // it.
            if (!advice.empty()) advice += '\n';
            advice += latin1_text(line);
        }
        fields.push_back(advice);
        fields.push_back(latin1_text(r.outcome.detail));
        fields.push_back(std::to_string(r.exit_status));
        char error[32];
        std::snprintf(error, sizeof error, "%.2f", r.restore_error_seconds);
        fields.push_back(error);
        text += csv_line(fields);
    }
    return text;
}

// Puts the request back into option words, each flag and its value as separate elements, for the
// "options" of matrix_json. A request without a start or keys gives a default TrueTime and
// kTableKeys. Each setting and fault gets a flag of its own, in the order held.
std::vector<std::string> matrix_options(const MatrixRun& how) {
    const RunRequest& r = how.row.request;
    std::vector<std::string> o{"--matrix",
                               "--cpu",
                               cpu_name(cpu_of(r)),
                               "--start",
                               start_text(r.start.value_or(TrueTime{})),
                               "--speed",
                               "virtual",
                               "--keys",
                               keys_text(r).value_or(kTableKeys)};
    // The machine counts only as the base of keys run through; said alone, a table refuses it.
    if (std::any_of(how.settings.begin(), how.settings.end(), runs_through))
        o.insert(o.begin() + 1, {"--machine", r.machine.value_or(kDefaultMachine)});
    for (const std::string& s : how.settings) o.insert(o.end(), {"--set", s});
    for (const std::string& f : fault_texts(r)) o.insert(o.end(), {"--fault", f});
    if (r.image) o.insert(o.end(), {"--image", *r.image});
    return o;
}

// Writes what holds for the whole table first, then one object for each machine. The outer
// "settings" are the texts as given, while a row's "settings" are the keys and values of the
// profile that machine ran with.
std::string matrix_json(const std::vector<MatrixRow>& rows, const MatrixRun& how) {
    nlohmann::json j;
    j["schema"] = kReportSchema;
    j["centurio_pc"] = kVersion;
    const RunRequest& r = how.row.request;
    j["start"] = start_text(r.start.value_or(TrueTime{}));
    j["keys"] = keys_text(r).value_or(kTableKeys);
    j["machine"] = r.machine.value_or(kDefaultMachine);
    j["cpu"] = cpu_name(cpu_of(r));
    j["speed"] = "virtual";
    j["settings"] = how.settings;
    j["faults"] = fault_texts(r);
    j["options"] = matrix_options(how);
    // Made an array outright, because a json value that is never filled would be written as null;
    // the empty objects and arrays in each row are there for the same reason.
    j["machines"] = nlohmann::json::array();
    // Inside this loop `r` is the table row and hides the request of the same name above.
    for (const MatrixRow& r : rows) {
        nlohmann::json row;
        row["machine"] = r.machine.name;
        row["profile"] = r.machine.profile.name;
        nlohmann::json varied = nlohmann::json::object();
        for (const auto& [key, value] : r.machine.varied) varied[key] = value;
        row["varied"] = varied;
        nlohmann::json settings = nlohmann::json::object();
        for (const auto& [key, value] : settings_of(r.machine.profile)) settings[key] = value;
        row["settings"] = settings;
        row["outcome"] = outcome_name(r.outcome.outcome);
        row["outcome_detail"] =
            r.outcome.detail.empty() ? nlohmann::json(nullptr) : nlohmann::json(latin1_text(r.outcome.detail));
        row["grid"] = nlohmann::json::array();
        for (const GridRow& g : r.outcome.grid)
            row["grid"].push_back(
                {{"row", g.row}, {"label", g.label}, {"look", g.look}, {"text", latin1_text(g.text)}});
        row["character"] = r.outcome.results_character
                               ? nlohmann::json(latin1_text(std::string(1, *r.outcome.results_character)))
                               : nlohmann::json(nullptr);
        row["advice"] = nlohmann::json::array();
        for (const std::string& line : r.outcome.advice) row["advice"].push_back(latin1_text(line));
        row["exit_status"] = r.exit_status;
        // The status stands for failed tests only when the test completed; other endings give
        // null, which differs from an empty result.
        row["failed"] = r.outcome.results_status && r.outcome.outcome == Outcome::completed
                            ? nlohmann::json(failed_flags(*r.outcome.results_status))
                            : nlohmann::json(nullptr);
        row["restore_error_seconds"] = r.restore_error_seconds;
        j["machines"].push_back(row);
    }
    // dump() throws on a string that is not valid UTF-8; the run's detail, grid text, character
    // and advice go through latin1_text before they are stored.
    return j.dump(2) + "\n";
}

}  // namespace machine
