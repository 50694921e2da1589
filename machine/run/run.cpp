// SPDX-License-Identifier: MIT
#include "run/run.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "cpu/x86.h"
#include "pc/boot.h"
#include "pc/image_boot.h"
#include "run/image_files.h"
#include "text/clock_text.h"
#include "run/floppy_log.h"
#include "trace/trace.h"
#include "text/date_time.h"

namespace machine {
namespace {

namespace fs = std::filesystem;

// Which of the floppy's fault counters a --fault value drives.
int FloppyFaults::Fired::*fired_counter(const FloppyFaults& f) {
    // The result is a pointer to a member, so interventions_of can read the same counter both from
    // the final totals and from the copy kept when the results appeared. The first match wins, and
    // a value that sets none of these gives null.
    if (f.write_protect) return &FloppyFaults::Fired::write_protect;
    if (f.bad_sector || f.not_ready || f.disk_change) return &FloppyFaults::Fired::disk;
    // Zero is a real limit here; a negative number means the fault was not given.
    if (f.disk_full_after >= 0) return &FloppyFaults::Fired::disk_full;
    if (f.fail_op) return &FloppyFaults::Fired::fail;
    if (f.critical_op) return &FloppyFaults::Fired::critical;
    return nullptr;
}

// The faults of every --fault together: repeated, they add up, a later one
// of a kind in place of an earlier.
FloppyFaults combined(const std::vector<Given<FloppyFaults>>& given) {
    FloppyFaults faults;
    for (const Given<FloppyFaults>& g : given) {
        const FloppyFaults& f = g.value;
        // Flags only ever turn on: a later --fault that does not mention one leaves it as it was.
        faults.write_protect = faults.write_protect || f.write_protect;
        if (f.bad_sector) faults.bad_sector = f.bad_sector;
        faults.not_ready = faults.not_ready || f.not_ready;
        faults.disk_change = faults.disk_change || f.disk_change;
        if (f.disk_full_after >= 0) faults.disk_full_after = f.disk_full_after;
        if (f.fail_op) {
            // The operation and its count move together, so a count from an earlier --fault is
            // never paired with a later one's operation.
            faults.fail_op = f.fail_op;
            faults.fail_nth = f.fail_nth;
        }
        if (f.critical_op) {
            faults.critical_op = f.critical_op;
            faults.critical_nth = f.critical_nth;
        }
    }
    return faults;
}

// Each --fault and the --power-off, and what they did. A later --fault of
// the same kind replaces an earlier one, so only the last can have fired.
std::vector<Intervention> interventions_of(const Machine& m, const RunRequest& request, const Session& s) {
    std::vector<Intervention> list;
    const SeenScreens& seen = m.screens_seen;
    const FloppyFaults::Fired& fired = m.floppy.faults.fired;
    for (std::size_t i = 0; i < request.faults.size(); ++i) {
        // The entry starts at zero firings and is listed even if it stays there, so the report
        // names each --fault as given.
        Intervention v{"--fault", request.faults[i].text, 0, 0, {}};
        auto counter = fired_counter(request.faults[i].value);
        bool replaced = false;
        // Two write-protect faults share one counter: the first finds the second after it and
        // keeps zero, and the second takes the whole count.
        for (std::size_t j = i + 1; j < request.faults.size() && counter; ++j)
            replaced = replaced || fired_counter(request.faults[j].value) == counter;
        if (counter && !replaced) {
            v.fired = fired.*counter;
            // Without results there is no copy to read, so all the firings count as before them;
            // intervention_text tests for that case first and words it differently.
            v.fired_before_results = seen.results_seen ? seen.fired_at_results.*counter : v.fired;
        }
        list.push_back(std::move(v));
    }
    if (request.power_off) {
        Intervention v{"--power-off", request.power_off->text, 0, 0, s.power_cuts};
        v.fired = static_cast<int>(s.power_cuts.size());
        // The comparison is strict: a cut at the very moment the results appeared is not counted
        // as before them.
        for (const PowerCut& cut : s.power_cuts)
            if (!seen.results_seen || cut.at < seen.results_at) v.fired_before_results++;
        list.push_back(std::move(v));
    }
    return list;
}

std::vector<FloppyFile> floppy_files(const Machine& m) {
    std::vector<FloppyFile> files;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception. The PC's state file and the lock file are left out of the list.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(floppy_root(m.floppy), ec))
        if (entry.is_regular_file(ec) && entry.path().filename() != kPcStateFile &&
            entry.path().filename() != kFloppyLockFile)
            files.push_back({entry.path().filename().string(), entry.file_size(ec)});
    // A directory is read in no set order; sorting by name makes the list the same from run to
    // run.
    std::sort(files.begin(), files.end(), [](const FloppyFile& a, const FloppyFile& b) { return a.name < b.name; });
    return files;
}

DisplayState display_of(const Machine& m) {
    // The display as the run leaves it, from the BIOS's own record.
    char cursor[8];
    std::snprintf(cursor, sizeof cursor, "%02X%02X", m.memory.ram[bda::kCursorStartLine],
                  m.memory.ram[bda::kCursorEndLine]);
    return {adapter_of(m.video) == Adapter::mono, m.memory.ram[bda::kVideoMode], m.memory.ram[bda::kColumns], cursor};
}

std::string times(int n) { return n == 1 ? "once" : std::to_string(n) + " times"; }

std::string intervention_text(const Intervention& v, bool results_seen) {
    std::string given = v.option + " " + v.value;
    // This return has to come first: the power-off branch below reads the first cut, and fired
    // equals the number of cuts, so past this point there is at least one.
    if (v.fired == 0) return given + (v.option == "--power-off" ? " never cut the power" : " never fired");
    std::string text;
    if (v.option == "--power-off") {
        text = "the power cut of " + given + " came at " + seconds_text(v.cuts.front().at) + ",";
    } else {
        text = given + " fired " + times(v.fired) + ",";
    }
    // The cases go from no results, to all firings before them, to none before them, to a mix.
    // Fired 3 with 1 before gives "fired 3 times, once before the results were shown".
    if (!results_seen) return text + " and no results were shown";
    if (v.fired_before_results == v.fired) return text + " before the results were shown";
    if (v.fired_before_results == 0) return text + " after the results were shown";
    return text + " " + times(v.fired_before_results) + " before the results were shown";
}

// The request's hands on the machine: the floppy's faults, the power switch,
// the typist, the snapshots.
void arrange_interventions(Machine& m, const RunRequest& request) {
    // This replaces the whole fault record, its counters and power-off fields included, so it must
    // come before the power switch is set below and before the first boot.
    m.floppy.faults = combined(request.faults);
    if (request.power_off) {
        const PowerOff& p = request.power_off->value;
        switch (p.when) {
        // The two counted cuts live with the floppy's faults, where operations are counted; a cut
        // at a time belongs to the machine's power.
        case PowerOff::When::after_op:
            m.floppy.faults.power_off_after = p.operation;
            break;
        case PowerOff::When::before_op:
            m.floppy.faults.power_off_before = p.operation;
            break;
        case PowerOff::When::at_time:
            m.power.cut_at = p.at;
            break;
        }
    }
    // Without --off-for the machine keeps its own value, which read_what_the_run_left copies into
    // the result.
    if (request.off_for) m.power.off_for = request.off_for->value;
    m.power.back_at_true_time = request.back_at_true_time;
    if (request.keys) {
        m.keyboard.typist = request.keys->value;
        m.keyboard.scripted = true;
    }
    // A relative directory is resolved now, against the directory the process is in before the
    // run.
    if (request.screens) m.snapshots.directory = fs::absolute(*request.screens).string();
}

// What the run left on the machine: its clocks, what the interventions did,
// the disk, the floppy's files and log line, the key waits, the snapshots and
// the display.
void read_what_the_run_left(Machine& m, std::uintmax_t log_before, RunResult& result) {
    result.clock = read_clocks(m);
    result.off_for = m.power.off_for;
    result.interventions = interventions_of(m, result.request, result.session);
    // Left empty when the results never appeared; interventions_text takes its presence as the
    // sign that they did.
    if (m.screens_seen.results_seen) result.results_at = m.screens_seen.results_at;
    result.disk_operations = m.floppy.faults.operations;
    result.disk_bytes_written = m.floppy.faults.written;
    result.floppy = floppy_files(m);
    // The size from before the boots lets the log's new part be told from what was already there.
    result.log_line = floppy_log_line(m.floppy, log_before);
    result.key_waits = m.screens_seen.key_waits;
    result.snapshots = m.snapshots.taken;
    result.snapshot_error = m.snapshots.error;
    result.display = display_of(m);
    result.post_screens = m.bios.post_screens;
}

}  // namespace

// The x86 loader is not given the linked program; only the host loader uses it. The tick may be
// empty, as it is for a run nobody watches.
std::unique_ptr<ProgramLoader> program_loader(RunCpu cpu, ProgramImage program, std::function<void()> tick) {
    if (cpu == RunCpu::x86) return std::make_unique<cpu::X86ProgramLoader>(std::move(tick));
    return std::make_unique<LinkedProgramLoader>(program, std::move(tick));
}

// Powers the machine on, attaches the floppy, arranges the request's faults and keys, boots until
// done, then reads the result while the machine still exists. An image that cannot be opened or
// copied, or a watcher's message, returns early with refused set and status 66. An interruption
// does not return early: it passes through the same closing steps, so its result is filled in too.
RunResult run_pc(const RunSpec& spec, RunWatcher* watcher) {
    const RunRequest& request = spec.request;
    RunResult result;
    result.request = request;
    result.profile_description = describe(spec.profile);

    SharedMachine shared;
    Machine& m = shared.get();
    const Speed speed = request.speed.value_or(Speed::virtual_time);
    power_on(m, spec.profile, request.start.value_or(TrueTime{}), speed);
    m.clock.rate = request.speed_rate;
    if (spec.after_power_on) spec.after_power_on(m);
    floppy_attach(m.floppy, spec.floppy);
    // Needed this early because an image's drive copies its faults from here;
    // arrange_interventions sets the same faults again later.
    m.floppy.faults = combined(request.faults);
    // An image is the disk itself; the folder then holds its files as read back.
    std::optional<FloppyImage> image;
    // Declared outside the branch because the boot uses it and its sector counts are read after
    // the run.
    FloppyDrive drive;
    if (request.image) {
        std::string error;
        image = FloppyImage::open(*request.image, error);
        if (image) {
            // Copying the files out now gives the folder the image's log as it stood before the
            // boot, for the size taken below.
            if (auto e = copy_image_files(*request.image, spec.floppy)) error = *e;
        }
        if (!image || !error.empty()) {
            result.refused = "--image: " + error;
            result.exit_status = 66;
            return result;
        }
        // The drive only points at the image, so the image must stay in place until the boots are
        // over.
        drive.image = &*image;
        // Only these four faults are handed to the image's drive.
        drive.faults.write_protect = m.floppy.faults.write_protect;
        drive.faults.bad_sector = m.floppy.faults.bad_sector;
        drive.faults.not_ready = m.floppy.faults.not_ready;
        drive.faults.change_when_test_starts = m.floppy.faults.disk_change;
    }
    // Must follow the copying of an image's files and precede the first boot, or the line this run
    // adds could not be told apart.
    const std::uintmax_t log_before = floppy_log_size(m.floppy);
    arrange_interventions(m, request);
    // From here on, each return must first detach the machine again with attach(nullptr).
    attach(&m);
    if (spec.trace_fd >= 0)
        trace_start(m, spec.trace_fd,
                    spec.profile.name + " (" + result.profile_description + "), true time " +
                        start_text(request.start.value_or(TrueTime{})) + ", " + speed_text(request) + " speed, CPU " +
                        cpu_name(cpu_of(request)));
    if (request.every_change || request.movie) {
        // Film snapshots need both --every-change and a --screens directory; stills are kept only
        // for --movie.
        m.film.snapshots = request.every_change && request.screens;
        m.film.stills = bool(request.movie);
        // The callback holds references to locals, and reads the session as it stands at each call
        // rather than as it was when filming began.
        if (spec.status_line) m.film.status = [&spec, &m, &result] { return spec.status_line(m, result.session); };
        film_start(m);
    }
    if (watcher)
        if (auto refusal = watcher->started(m, result.session)) {
            attach(nullptr);
            result.refused = *refusal;
            result.exit_status = 66;
            return result;
        }

    std::function<void()> tick;
    // Without a watcher the tick stays empty, and the image boot below tests for that.
    if (watcher) tick = [watcher] { watcher->tick(); };
    // Owns the loader only when the caller gave none; the plain pointer serves both cases, and a
    // caller's loader is left alive for its next run.
    std::unique_ptr<ProgramLoader> own_loader;
    ProgramLoader* loader = spec.loader;
    if (!loader) {
        own_loader = program_loader(cpu_of(request), spec.program, tick);
        loader = own_loader.get();
    }
    m.loader = loader;
    if (watcher && speed == Speed::real) {
        m.wait_watched = wait_watched_on_host;
        // An image's watcher ticks beside its thread already.
        if (!image) m.watch_tick = tick;
    }

    std::string image_crash;
    try {
        if (image) {
            auto boot = [&] { image_crash = boot_image_until_done(m, drive, result.session, spec.max_boots).crash; };
            // With a tick, the boot runs beside the watcher on another thread. The last callable
            // sets the halt through an atomic reference because the boot may be using that field
            // at the same time.
            if (tick)
                run_program_beside(boot, tick, [&m] { std::atomic_ref<Halt>(m.halt).store(Halt::power_off); });
            else
                boot();
        } else {
            boot_until_done(m, result.session, spec.max_boots);
        }
    } catch (const RunInterrupted&) {
        // The exception ends only the boots; everything below still runs and collects what the
        // machine has.
        result.interrupted = true;
    }
    // The folder is brought up to date from the image before the file list and log line are read
    // from it. A CPU crash is kept over a copy error, as it came first.
    if (image)
        if (auto e = copy_image_files(*request.image, spec.floppy))
            image_crash = image_crash.empty() ? *e : image_crash;
    // A stop can arrive three ways: thrown out of a tick, noted by the watcher, or raised in the
    // flag by a signal handler. Any one marks the run as interrupted.
    result.interrupted =
        result.interrupted || (watcher && watcher->interrupted()) || (spec.stop_flag && *spec.stop_flag);
    if (watcher) watcher->finished(result.interrupted);
    on_run_end(m);
    film_stop(m);
    // Taken before the power-off hook gets the machine, so that hook cannot move the recorded end.
    result.ended_at = now(m.clock);
    // The stills are moved, not copied, so the film must already be stopped.
    result.stills = std::move(m.film.kept);
    result.stills_full = m.film.full;
    if (spec.at_power_off) spec.at_power_off(m);
    // Read after the hook, which is where a user's floppy has its PC kept.
    result.pc = m.pc;

    // An image's crash text comes from its own boot, not from the loader.
    const std::string crash = image ? image_crash : loader->crash_message();
    result.outcome = decide_outcome(m, result.session, result.interrupted,
                                    crash.empty() ? "" : "the emulated CPU stopped the program: " + crash);
    if (image && result.outcome.outcome == Outcome::not_run) {
        // What the folder's files say is not why an image ran nothing when its disk or CPU failed it.
        if (!image_crash.empty())
            result.outcome.detail = "the image did not boot: " + image_crash;
        else if (m.floppy.faults.fired.disk > 0)
            result.outcome.detail = "the image's DOS started no CENTRIO: INT 13h errors stopped it";
    }
    // Worked out before the trace note below, because the summary line prints it.
    result.exit_status = exit_status_of(result.outcome, result.session);
    read_what_the_run_left(m, log_before, result);
    // These replace the counts just read from the floppy's file operations: 3 sectors read and 2
    // written give 5 operations and 2 * kSectorBytes bytes. The product is widened first so it is
    // computed in 64 bits.
    if (image) {
        // An image's operations are the BIOS's sector transfers.
        result.disk_operations = static_cast<int>(drive.sectors_read + drive.sectors_written);
        result.disk_bytes_written = std::int64_t{drive.sectors_written} * kSectorBytes;
    }
    if (spec.trace_fd >= 0) {
        trace_note(m, "run over: " + summary_line(result));
        // Flushing before the error is read lets a failure to write the last lines show in the
        // result.
        trace_flush(m);
        result.trace_error = m.tracing.write_error;
        m.on_trace = nullptr;
    }
    // The loader may be owned by this function and the machine must not keep a pointer to it.
    m.loader = nullptr;
    attach(nullptr);
    return result;
}

std::string interventions_text(const RunResult& r) {
    std::string text;
    // Each entry brings its own leading separator, so the caller can append the text directly, and
    // no interventions give an empty string.
    for (const Intervention& v : r.interventions) text += "; " + intervention_text(v, r.results_at.has_value());
    return text;
}

namespace {

// A resumed test's status counts only the rows it could stand by.
std::string resumed_text(const RunOutcome& o) {
    std::string text = "; the test was resumed after an interruption";
    if (o.not_retested.empty()) return text;
    std::string names;
    // The separator goes before each name but the first: A and B become "A, B".
    for (const std::string& f : o.not_retested) names += (names.empty() ? "" : ", ") + f;
    text.append(", and ").append(names).append(" could not be tested again (left out of the status)");
    return text;
}

}  // namespace

std::string summary_line(const RunResult& r) {
    const RunOutcome& o = r.outcome;
    std::string text = std::string(outcome_name(o.outcome));
    if (!o.detail.empty()) text += " (" + o.detail + ")";
    text += ": status " + std::to_string(r.exit_status);
    // The flags are read as test failures only for a completed run. The last branch takes a status
    // left by another ending, where it says how CENTRIO stopped and not which tests failed.
    if (o.results_status && o.outcome == Outcome::completed) {
        std::vector<std::string> failed = failed_flags(*o.results_status);
        std::string names;
        for (const std::string& f : failed) names += (names.empty() ? "" : ", ") + f;
        text += failed.empty() ? ", every test passed" : ", failed " + names;
        if (o.resumed) text += resumed_text(o);
    } else if (o.outcome == Outcome::quit) {
        text += ", Esc at the welcome screen: nothing was tested";
    } else if (o.outcome == Outcome::refused) {
        text += ", the test did not run: " + o.reason;
    } else if (o.results_status) {
        text += ", the test stopped before its results (CENTRIO ended with status " +
                std::to_string(*o.results_status) + ")";
    }
    text += interventions_text(r);
    if (o.outcome == Outcome::interrupted) {
        // The clock may stand on a test date: where it stands is what the person must know.
        text += "; the DOS clock was left at " + r.clock.dos;
        // A PC without a clock chip reads "none", and then only the DOS clock is given.
        if (r.clock.rtc != "none") text += " and the chip at " + r.clock.rtc;
        text += ", " + clock_error_phrase(r.clock.error_seconds);
    } else {
        text += "; the DOS clock ends " + clock_error_phrase(r.clock.error_seconds);
    }
    // Days behind mean nothing without where DOS began counting them.
    if (r.clock.rtc == "none") {
        // The date takes ten characters and a terminator, within the sixteen.
        char start[16];
        std::snprintf(start, sizeof start, "%04d-%02d-%02d", kDosDateWithoutChip.year, kDosDateWithoutChip.month,
                      kDosDateWithoutChip.day);
        text += std::string(" (with no clock chip to read, DOS started at ") + start + " 00:00:00 at each boot)";
    }
    // Still one line: the test's own record on the floppy closes it.
    if (r.log_line) text += "; the floppy's log: " + *r.log_line;
    return text;
}

}  // namespace machine
