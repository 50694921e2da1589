// SPDX-License-Identifier: MIT
// What a floppy folder must hold to run: a fresh disk is made whole or not
// at all, and a program file cut short is refused by DOS and named, never run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "run_pc.h"

namespace {

namespace fs = std::filesystem;
using e2e::PcRun;
using e2e::quote;
using ::testing::HasSubstr;

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// `command` on a host that takes no file past `kib` KiB.
e2e::Ran with_file_limit(const std::string& kib, const std::string& command) {
    return e2e::shell("bash -c " + quote("trap '' XFSZ; ulimit -f " + kib + "; exec " + command));
}

// A host that takes no file past N KiB (the shell's file-size limit, its
// signal ignored so a write fails as on a full disk): CENTRIO.EXE does not
// fit in the whole KiB below its size, nor one less, and fits in the next.
// Without the limit the same command makes the disk. The program's size is
// read from a disk made without a limit, since it moves with every change.
TEST(FreshDisk, IsWrittenWholeOrNotAtAll) {
    const fs::path dir = e2e::work_dir("fresh-disk");
    const std::string run = quote(CENTURIO_PC) + " --keys enter,enter,enter --floppy ";
    const fs::path reference = dir / "reference";
    ASSERT_EQ(e2e::shell(run + quote(reference.string())).status, 0);
    const std::uintmax_t program = fs::file_size(reference / "CENTRIO.EXE");
    const std::uintmax_t below = (program - 1) / 1024;
    for (std::uintmax_t kib : {below - 1, below}) {
        SCOPED_TRACE(kib);
        const fs::path disk = dir / ("disk" + std::to_string(kib));
        e2e::Ran full = with_file_limit(std::to_string(kib), run + quote(disk.string()));
        EXPECT_EQ(full.status, 66) << full.err;
        EXPECT_THAT(full.err, HasSubstr("cannot write the test disk in '" + disk.string() +
                                        "': CENTRIO.EXE: File too large after " + std::to_string(kib * 1024) +
                                        " of its " + std::to_string(program) +
                                        " bytes; the folder is left without "
                                        "AUTOEXEC.BAT, CENTRIO.EXE, RESET.COM and YEARSHFT.EXE, as it was"));
        EXPECT_TRUE(names_in(disk).empty());
        e2e::Ran room = e2e::shell(run + quote(disk.string()));
        EXPECT_EQ(room.status, 0) << room.err;
    }
    const fs::path fits = dir / "fits";
    EXPECT_EQ(with_file_limit(std::to_string(below + 1), run + quote(fits.string())).status, 0);
    EXPECT_EQ(fs::file_size(fits / "CENTRIO.EXE"), program);

    // What a run killed while it made the disk leaves: its lock and a file
    // half-written under a name DOS cannot see (here a link to a file of
    // someone else's, which is never written through). The folder still
    // holds no disk, and is made one.
    const fs::path killed = dir / "killed";
    fs::create_directory(killed);
    std::ofstream(killed / ".centurio-pc.lock") << "pid 1\n";
    std::ofstream(dir / "mine") << "mine";
    fs::create_hard_link(dir / "mine", killed / ".centurio-pc-new.CENTRIO.EXE");
    EXPECT_EQ(e2e::shell(run + quote(killed.string())).status, 0);
    EXPECT_TRUE(e2e::slurp(dir / "mine") == "mine") << "written through the link";
    const std::vector<std::string> disk{".centurio-pc-state.json",
                                        "AUTOEXEC.BAK",
                                        "AUTOEXEC.BAT",
                                        "CENTRIO.EXE",
                                        "CENTURIO.LOG",
                                        "RESET.COM",
                                        "YEARSHFT.EXE"};
    EXPECT_EQ(names_in(killed), disk);
    // Killed while it renamed the files into place: the disk is used as it
    // is, and the leftover goes.
    std::ofstream(killed / ".centurio-pc-new.AUTOEXEC.BAT") << "@ECHO OFF\r\n";
    EXPECT_EQ(e2e::shell(run + quote(killed.string())).status, 0);
    EXPECT_EQ(names_in(killed), disk);
    fs::remove_all(dir);
}

class FloppyDisk : public ::testing::TestWithParam<const char*> {};

// The issue's floppy: CENTRIO.EXE left at 20480 bytes by a full disk. One
// byte past the header's size (the other side) is a program DOS loads.
TEST_P(FloppyDisk, ProgramCutShortIsRefusedByName) {
    PcRun pc(GetParam());
    pc.prepare_floppy();
    const std::string whole = pc.file("CENTRIO.EXE");
    const std::string boot_file = pc.file("AUTOEXEC.BAT");
    pc.put("CENTRIO.EXE", whole.substr(0, 20480));
    EXPECT_EQ(pc.run({"--keys", "enter,enter,enter"}), 66);
    EXPECT_EQ(pc.err(), "centurio-pc: nothing ran: A:\\CENTRIO.EXE is damaged: the file holds 20480 of the " +
                            std::to_string(whole.size()) +
                            " bytes its MZ header gives; DOS refuses to load it (invalid format)\n");
    EXPECT_EQ(pc.report()["outcome"], "not-run");
    EXPECT_TRUE(pc.report()["runs"].empty()) << pc.report()["runs"];
    const int last = pc.snapshot_count();
    ASSERT_GT(last, 0);
    EXPECT_THAT(pc.screen_text(last), HasSubstr("Damaged or invalid program file"));
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), boot_file);

    pc.put("CENTRIO.EXE", whole + '\0');
    EXPECT_EQ(pc.run({"--keys", "esc"}), 81) << pc.err();
}

// centurio-pc started in the background, standard error to `err`; killed
// at the end if it still runs.
class Background {
public:
    Background(std::vector<std::string> args, const fs::path& err) {
        args.insert(args.begin(), CENTURIO_PC);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    ~Background() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    // Its wait status.
    int wait() {
        int status = -1;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
};

// Whether, within a few seconds, the lock on `floppy` names the run `pid`.
bool locked_by(const fs::path& floppy, pid_t pid) {
    const std::string named = "centurio-pc pid " + std::to_string(pid) + " ";
    for (int i = 0; i < 500; ++i) {
        if (e2e::slurp(floppy / ".centurio-pc.lock").starts_with(named)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The issue's two runs on one floppy: the second, which would have run a
// whole test on the virtual clock, is refused with 75 and names the first;
// the first runs on as it does alone.
TEST(OneRunOnAFloppy, SecondRunIsRefusedAndNamesTheFirst) {
    const fs::path dir = e2e::work_dir("floppy-lock");
    const fs::path floppy = dir / "dup";
    const fs::path alone = dir / "alone";
    const std::vector<std::string> keys{"--speed", "real", "--keys", "wait=2,esc"};
    auto on = [&keys](const fs::path& f) {
        std::vector<std::string> args{"--floppy", f.string()};
        args.insert(args.end(), keys.begin(), keys.end());
        return args;
    };
    Background running(on(floppy), dir / "first.err");
    // The same run beside it on a floppy of its own, to hold the first to.
    Background by_itself(on(alone), dir / "alone.err");
    ASSERT_TRUE(locked_by(floppy, running.pid()));
    e2e::Ran second = e2e::run("--keys enter,enter,enter --floppy " + quote(floppy.string()) + " --report " +
                               quote((dir / "second.json").string()));
    EXPECT_EQ(second.status, 75) << second.err;
    EXPECT_THAT(second.err,
                ::testing::MatchesRegex(
                    "centurio-pc: the floppy '" + floppy.string() + "' is in use by centurio-pc pid " +
                    std::to_string(running.pid()) +
                    " \\(started [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} [A-Z]+: "
                    "centurio-pc --floppy " +
                    floppy.string() +
                    " --speed real --keys wait=2,esc\\); "
                    "one PC runs on a floppy at a time: wait for that run to end, or give another --floppy\n"));
    EXPECT_EQ(e2e::slurp(dir / "second.json"), "");
    for (Background* run : {&running, &by_itself}) {
        const int status = run->wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 81);
    }
    // The same line but for the real-speed clock's last hundredths, the same
    // files, and the lock gone with the run.
    const std::regex seconds("[0-9]+\\.[0-9]+ s behind");
    EXPECT_EQ(std::regex_replace(e2e::slurp(dir / "first.err"), seconds, "s behind"),
              std::regex_replace(e2e::slurp(dir / "alone.err"), seconds, "s behind"));
    EXPECT_EQ(names_in(floppy), names_in(alone));
    EXPECT_EQ(e2e::slurp(floppy / "AUTOEXEC.BAT"), e2e::slurp(alone / "AUTOEXEC.BAT"));
    EXPECT_FALSE(fs::exists(floppy / ".centurio-pc.lock"));
    fs::remove_all(dir);
}

// However the run that holds a floppy ends, the next run on it goes ahead:
// Ctrl-C ends it as it does, a kill -9 leaves the lock file, but not the lock.
TEST(OneRunOnAFloppy, RunThatEndsAnyWayLetsTheFloppyGo) {
    for (int signal : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal);
        const fs::path dir = e2e::work_dir("floppy-unlock");
        const fs::path floppy = dir / "floppy";
        Background running({"--floppy", floppy.string(), "--speed", "real", "--keys", "wait=60,enter"},
                           dir / "first.err");
        ASSERT_TRUE(locked_by(floppy, running.pid()));
        ::kill(running.pid(), signal);
        const int status = running.wait();
        EXPECT_TRUE(signal == SIGKILL ? WIFSIGNALED(status) : WIFEXITED(status) && WEXITSTATUS(status) == 130)
            << status;
        EXPECT_EQ(fs::exists(floppy / ".centurio-pc.lock"), signal == SIGKILL);
        e2e::Ran next = e2e::run("--keys esc --floppy " + quote(floppy.string()));
        EXPECT_EQ(next.status, 81) << next.err;
        fs::remove_all(dir);
    }
}

INSTANTIATE_TEST_SUITE_P(Cpus, FloppyDisk, ::testing::ValuesIn(e2e::kCpus), e2e::cpu_name);

}  // namespace
