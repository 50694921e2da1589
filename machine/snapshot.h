// PLACEHOLDER CONTRACT: NNN.txt, NNN.attr and NNN.png of a screen.
#pragma once

#include "video.h"

namespace machine {

void write_snapshot(const Screen& screen, const char* directory, int number);

}  // namespace machine
