// SPDX-License-Identifier: MIT
// centurio-pc with the program linked in as the PC's CENTRIO.EXE.
#include "cli/run.h"
#include "program/program_image.h"

int main(int argc, char* argv[]) { return machine::cli::run_centurio_pc(argc, argv, centrio_image()); }
