// SPDX-License-Identifier: MIT
#include "program/program_image.h"

#include "centrio.h"
#include "program/log_screens.h"

// Placed around every global of the program by cmake/program_state.ld.
extern "C" {
__attribute__((visibility("hidden"))) extern unsigned char __centrio_state_start[];
__attribute__((visibility("hidden"))) extern unsigned char __centrio_state_end[];
}

machine::ProgramImage centrio_image() {
    return {&CentrioMain, {__centrio_state_start, __centrio_state_end}, &DrawLogScreens};
}
