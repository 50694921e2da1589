#include "host/cli/run.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>

#include "cpu/x86.h"
#include "host/boot.h"
#include "host/cli/front.h"
#include "host/cli/options.h"
#include "host/floppy_fault.h"
#include "host/process.h"
#include "host/profiles.h"
#include "host/report.h"
#include "host/snapshot.h"
#include "host/test_disk.h"

namespace {

using namespace machine;
namespace fs = std::filesystem;

constexpr int kUsage = 64;
constexpr int kKeysExhausted = 65;
constexpr int kCannotStart = 66;
constexpr int kPowerCut = 67;
constexpr int kCrashed = 70;

int fail(int status, const std::string& message) {
    std::cerr << "centurio-pc: " << message << "\n";
    return status;
}

void list_machines() {
    std::cout << "Machines (--machine NAME):\n";
    for (const Profile& p : profiles()) std::cout << "  " << p.name << "\n      " << p.models << "\n      " << describe(p) << "\n";
    std::cout << "\nKeys of --set KEY=VALUE:\n";
    for (const ProfileKey& k : profile_keys()) std::cout << "  " << k.key << "=" << k.values << "  " << k.meaning << "\n";
}

// A temporary test disk that goes away with the run.
class TemporaryDisk {
public:
    TemporaryDisk() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("centurio-floppy-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    }
    ~TemporaryDisk() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TemporaryDisk(const TemporaryDisk&) = delete;
    TemporaryDisk& operator=(const TemporaryDisk&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

int run(int argc, char* argv[], ProgramImage program) {
    cli::Parsed parsed = cli::parse_options(argc, argv);
    if (!parsed.error.empty()) return fail(kUsage, parsed.error + "\n" + cli::usage());
    const cli::Options& o = parsed.options;
    if (o.help) {
        std::cout << cli::usage();
        return 0;
    }
    if (o.list_machines) {
        list_machines();
        return 0;
    }
    std::optional<Profile> profile = find_profile(o.machine);
    if (!profile) return fail(kUsage, "--machine: no machine named '" + o.machine + "' (see --list-machines)");
    for (const std::string& s : o.settings)
        if (auto error = apply_setting(*profile, s)) return fail(kUsage, "--set: " + *error);
    FloppyFaults faults;
    for (const std::string& value : o.faults) {
        std::string error;
        auto fault = parse_floppy_fault(value, &error);
        if (!fault) return fail(kUsage, "--fault: " + error);
        // Repeated, the faults add up.
        faults.write_protect = faults.write_protect || fault->write_protect;
        if (fault->disk_full_after >= 0) faults.disk_full_after = fault->disk_full_after;
        if (fault->fail_op) {
            faults.fail_op = fault->fail_op;
            faults.fail_nth = fault->fail_nth;
        }
    }
    bool interactive = !o.keys;
    if (interactive && !(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)))
        return fail(kUsage, "no terminal to show the PC on and no --keys script; give --keys, for example --keys enter,enter,enter");
    Speed speed = o.speed.value_or(interactive ? Speed::real : Speed::virtual_time);

    TemporaryDisk temporary;
    fs::path floppy = o.floppy ? fs::path(*o.floppy) : temporary.path();
    if (auto error = prepare_test_disk(floppy)) return fail(kCannotStart, *error);
    if (o.screens) {
        std::error_code ec;
        fs::create_directories(*o.screens, ec);
        if (!fs::is_directory(*o.screens, ec)) return fail(kCannotStart, "cannot make the snapshot directory " + *o.screens);
    }

    SharedMachine shared;
    Machine& m = shared.get();
    power_on(m, *profile, o.start.value_or(cli::default_start(std::chrono::system_clock::now())), speed);
    floppy_attach(m.floppy, floppy);
    m.floppy.faults = faults;
    if (o.off_for) m.power.off_for = *o.off_for;
    if (o.power_off) {
        switch (o.power_off->when) {
        case cli::PowerOff::When::after_op: m.floppy.faults.power_off_after = o.power_off->operation; break;
        case cli::PowerOff::When::before_op: m.floppy.faults.power_off_before = o.power_off->operation; break;
        case cli::PowerOff::When::at_time: m.power.cut_at = o.power_off->at; break;
        }
    }
    if (o.keys) {
        std::string bad;
        if (!typist_load(m.keyboard.typist, *o.keys, &bad)) return fail(kUsage, "--keys: '" + bad + "' is not a key");
        m.keyboard.scripted = true;
    }
    if (o.screens) {
        std::string dir = fs::absolute(*o.screens).string();
        if (dir.size() >= m.snapshots.directory.size()) return fail(kCannotStart, "snapshot directory path too long");
        std::copy(dir.begin(), dir.end(), m.snapshots.directory.begin());
    }
    attach(&m);

    std::unique_ptr<cli::Front> front;
    if (interactive) {
        std::string error;
        front = cli::open_front(m, &error);
        if (!front) return fail(kCannotStart, error);
    }
    std::function<void()> tick;
    if (front) tick = [&] { front->tick(); };
    std::unique_ptr<ProgramLoader> loader;
    cpu::X86ProgramLoader* emulated = nullptr;
    if (o.cpu == cli::Cpu::x86) {
        auto x86 = std::make_unique<cpu::X86ProgramLoader>(tick);
        emulated = x86.get();
        loader = std::move(x86);
    } else {
        loader = std::make_unique<LinkedProgramLoader>(program, tick);
    }
    m.loader = loader.get();
    Session session = boot_until_done(m);
    if (front && cli::interrupted()) throw cli::Interrupted{};
    if (front) front->finish();
    front.reset();
    on_key_wait(m);  // the screen as the run leaves it

    int status = 0;
    std::string message;
    if (!session.runs.empty()) {
        const ProgramRun& last = session.runs.back();
        status = last.exit_status;
        if (last.end == RunEnd::keys_exhausted) {
            status = kKeysExhausted;
            message = "the key script ran out while the program waited for a key";
        } else if (last.end == RunEnd::crashed) {
            status = kCrashed;
            message = emulated ? "the emulated CPU stopped the program: " + emulated->crash_message()
                               : "the program's process ended abnormally";
        } else if (last.end == RunEnd::restart) {
            status = 0;
        } else if (last.end == RunEnd::power_off) {
            status = kPowerCut;
            message = "the power went off during the program's last run and nothing ran after it came back";
        }
    }
    for (const PowerCut& cut : session.power_cuts)
        std::cerr << "centurio-pc: power cut at " << power_cut_text(cut) << "; back on after " << seconds_text(m.power.off_for) << "\n";
    if (session.boot_limit_reached) message = "the machine kept restarting; stopped after " + std::to_string(session.boots) + " boots";
    if (o.report) {
        std::ofstream out(*o.report);
        out << report_json(m, profile->name, session, status);
        if (!out) message += (message.empty() ? "" : "; ") + std::string("cannot write the report ") + *o.report;
    }
    if (!message.empty()) std::cerr << "centurio-pc: " << message << "\n";
    return status;
}

}  // namespace

namespace machine::cli {

int run_centurio_pc(int argc, char* argv[], ProgramImage program) {
    try {
        return run(argc, argv, program);
    } catch (const cli::Interrupted&) {
        std::cerr << "centurio-pc: stopped\n";
        return 130;
    } catch (const std::exception& e) {
        return fail(kCannotStart, e.what());
    }
}

}  // namespace machine::cli
