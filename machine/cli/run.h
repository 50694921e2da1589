// SPDX-License-Identifier: MIT
// centurio-pc: powers on a simulated PC/AT with the test floppy in drive A:,
// boots it and runs the whole test across its restart.
#pragma once

#include "pc/process.h"

namespace machine::cli {

// The whole command line; `program` is the program linked in as CENTRIO.EXE.
int run_centurio_pc(int argc, char* argv[], ProgramImage program);

}  // namespace machine::cli
