// SPDX-License-Identifier: MIT
#include "paths.h"

void BuildWorkdir(const char* program, char* workdir) {
    int length = 0;
    while (program[length] != '\0') length++;
    // A path that does not fit names no directory we could hold: use the
    // current one rather than a cut path that points elsewhere.
    if (length > PATH_SIZE - 1) length = 0;
    for (int i = 0; i < length; i++) workdir[i] = program[i];
    workdir[length] = '\0';
    // From the last character down to the second: the drive letter is not looked at.
    for (int i = length - 1; i >= 1; i--)
        if (workdir[i] == '\\') {
            workdir[i + 1] = '\0';
            break;
        }
}

void BuildTimefile(const char* workdir, char* timefile) {
    static const char name[] = "OLDTIME.DAT";
    int length = 0;
    while (workdir[length] != '\0') length++;
    // Too long a directory for the name after it: the current directory instead.
    if (length + static_cast<int>(sizeof name) > PATH_SIZE) length = 0;
    for (int i = 0; i < length; i++) timefile[i] = workdir[i];
    for (int i = 0; i < static_cast<int>(sizeof name); i++) timefile[length + i] = name[i];
}
