// The test's two parts, one on each side of the restart.
#ifndef CENTURIO_PARTS_H
#define CENTURIO_PARTS_H

// 0, or 1 when the restart could not be started (the test goes on only
// when the PC is restarted by hand).
int RunFirstPart(const char* timefile, char* truecell, char* falsecell);
void RunSecondPart(const char* arg, const char* timefile, char* truecell, char* falsecell);

#endif
