// SPDX-License-Identifier: MIT
// The program as linked into centurio-pc: its entry and its own data.
#pragma once

#include "pc/process.h"

machine::ProgramImage centrio_image();
