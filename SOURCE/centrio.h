// The program's entry, and the results it leaves behind.
#ifndef CENTURIO_CENTRIO_H
#define CENTURIO_CENTRIO_H

#include "results.h"

// The exit status of a first part whose restart could not be started: no
// result, and none of the results' statuses.
enum { STATUS_NOT_RESTARTED = 255 };

// The program's main: gives the exit status, 0 to 31, or 255 when the
// restart could not be started.
int CentrioMain(int argc, char* args[]);

#endif
