// SPDX-License-Identifier: MIT
// The PC's CPU in the web build, which has no emulated 386: CENTRIO.EXE and
// YEARSHFT.EXE run as the programs linked in, and RESET.COM as what its
// bytes do (the keyboard controller's reset pulse, else the jump to the
// reset address after three BIOS ticks, each wait bounded by its port reads).
#pragma once

#include "pc/process.h"

namespace machine::web {

class WebProgramLoader final : public ProgramLoader {
public:
    WebProgramLoader(ProgramImage centrio, ProgramImage yearshift) : centrio_(centrio), yearshift_(yearshift) {}
    ProgramRun run(DosMachine& m, const std::vector<std::string>& args) override;

private:
    ProgramImage centrio_;
    ProgramImage yearshift_;
    int running_ = 0;  // linked-in programs on the stack: they share one span of data
};

}  // namespace machine::web
