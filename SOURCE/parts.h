// SPDX-License-Identifier: MIT
// The test's two parts, one on each side of the restart.
#ifndef CENTURIO_PARTS_H
#define CENTURIO_PARTS_H

// Each gives how it ended: 0 when the test completed, else a STATUS_ code
// of results.h. The first part completes only by restarting the PC.
int RunFirstPart(const char* timefile, char* truecell, char* falsecell);
int RunSecondPart(const char* arg, const char* timefile, char* truecell, char* falsecell);

#endif
