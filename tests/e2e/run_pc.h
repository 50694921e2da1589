// SPDX-License-Identifier: MIT
// Runs centurio-pc as a user would and reads back what it left: exit
// status, standard error, the JSON report, snapshots and the floppy.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host_file.h"

namespace e2e {

// The boot file of a test disk without the year shift around its block (one
// of a person's own, or made before there was one): CENTRIO alone meets a
// date past 1999 there, and refuses it.
inline const char kBlockAlone[] =
    "REM ----- Start of Centurio -----\r\n@ECHO OFF\r\nECHO Starting Centurio...  \r\nCENTRIO  \r\nREM ----- End of Centurio -----\r\n";

// A start before 2000, where the year shift leaves the date and the disk
// alone: for runs whose counts of file operations or machine time are the
// test's own (the default start is the true time now, past 1999).
inline const char kIn1999[] = "1999-06-15 10:20:30";

// Every end-to-end run goes on both of the PC's CPUs: the emulated 386
// running the floppy's CENTRIO.EXE and the program linked into centurio-pc.
inline const char* const kCpus[] = {"x86", "host"};
inline std::string cpu_name(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

class PcRun {
public:
    // A fresh work directory with floppy/, screens/ and report.json inside;
    // every run goes with --cpu `cpu` when one is named.
    explicit PcRun(std::string cpu = {});
    ~PcRun();
    PcRun(const PcRun&) = delete;
    PcRun& operator=(const PcRun&) = delete;

    std::filesystem::path floppy() const { return dir_ / "floppy"; }
    // Makes the floppy a fresh test disk, then lets the caller change it.
    void prepare_floppy();
    void put(const std::string& name, const std::string& bytes) const;
    std::string file(const std::string& name) const;
    bool has(const std::string& name) const;

    // Runs with --floppy, --screens and --report added; gives the exit status.
    int run(const std::vector<std::string>& args);
    const std::string& err() const { return err_; }
    // The report with the runs' streams read as lines (CR LF as "\n").
    const nlohmann::json& report() const { return report_; }
    // The report as written, byte for byte.
    const nlohmann::json& raw_report() const { return raw_report_; }
    int snapshot_count() const;
    // Row r (from 1) of snapshot n (from 1), as UTF-8 text.
    std::string screen_row(int n, int r) const;
    std::string screen_text(int n) const;
    std::string attributes(int n) const;

private:
    std::string cpu_;
    std::filesystem::path dir_;
    std::string err_;
    nlohmann::json report_;
    nlohmann::json raw_report_;
};

// Starts centurio-pc with `args` (the program's path first), sends it SIGINT
// `after` that, as Ctrl-C does, and gives its wait status (-1 when it could
// not be started). Standard error goes to `err` when one is named.
int interrupt_after(std::vector<std::string> args, std::chrono::milliseconds after,
                    const std::filesystem::path& err = {});

// A command's exit status (-1 when it did not exit) and its two streams.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// A shell command run with no input; `out` names where standard output goes
// (a file of the test's own, read back into Ran::out, when empty).
Ran shell(const std::string& command, const std::string& out = {});
// centurio-pc with `args` as the shell reads them.
Ran run(const std::string& args, const std::string& out = {});

// `s` as one shell word.
std::string quote(const std::string& s);
using testing_support::slurp;
// An empty directory of the test's own, named after `what`.
std::filesystem::path work_dir(const std::string& what);

// Cell text starting at column c (from 1) of an ASCII row.
std::string at(const std::string& row, int column, int length);

}  // namespace e2e
