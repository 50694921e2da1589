// SPDX-License-Identifier: MIT
#include "pc/log_screens.h"

#include <cstdio>

#include "bios/bios.h"
#include "pc/machine.h"
#include "text/key_names.h"

namespace machine {
namespace {

// The machine is the program's for as long as it draws.
class Attached {
public:
    explicit Attached(Machine& m) { attach(&m); }
    ~Attached() { attach(nullptr); }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;
};

// The screen as it stands when the program waits for a key the script does
// not have: the program is stopped there, as a PC waiting for Enter.
Screen screen_after(const ProgramImage& program, const std::vector<std::string>& args, const char* keys) {
    SharedMachine shared;
    Machine& m = shared.get();
    bios_install_rom(m);
    m.keyboard.scripted = true;
    std::string bad;
    typist_load(m.keyboard.typist, keys, &bad);
    Attached on(m);
    run_program(m, {program.log_screens, program.state}, args);
    return m.video.cells;
}

}  // namespace

LogScreens draw_log_screens(const ProgramImage& program, std::uint8_t character, const std::string& rows, int status) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", character);
    const std::vector<std::string> args{"A:\\CENTRIO.EXE", hex, rows, std::to_string(status)};
    LogScreens shown;
    shown.grid = screen_after(program, args, "");
    // Only a failed test's summary goes on to an advice screen.
    if (status > 0 && status <= 31) shown.advice = screen_after(program, args, "enter");
    return shown;
}

}  // namespace machine
