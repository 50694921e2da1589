// SPDX-License-Identifier: MIT
// centurio-pc --read-log PATH: a real PC's CENTURIO.LOG read back into the
// screens it showed and the machines that behave alike.
#pragma once

#include "pc/process.h"
#include "run/request.h"

namespace machine::cli {

// 0 when every line was read; 65 when a line was damaged or foreign (each
// named on standard error, the rest shown); 66 when the path gives no log;
// 64 for an option that does not go with it; 73 when a screen cannot be
// written.
int read_log(const RunRequest& given, ProgramImage program);

}  // namespace machine::cli
