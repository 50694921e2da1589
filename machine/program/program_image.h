// The program as linked into centurio-pc: its entry and its own data.
#pragma once

#include "host/process.h"

machine::ProgramImage centrio_image();
