// SPDX-License-Identifier: MIT
// The program's entry, and the results it leaves behind.
#ifndef CENTURIO_CENTRIO_H
#define CENTURIO_CENTRIO_H

#include "results.h"

// The program's main: gives the exit status, 0 to 31 when the test
// completed, else one of results.h's STATUS_ codes.
int CentrioMain(int argc, char* args[]);

#endif
