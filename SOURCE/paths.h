// SPDX-License-Identifier: MIT
// Where the program's files are: beside the program itself.
#ifndef CENTURIO_PATHS_H
#define CENTURIO_PATHS_H

enum { PATH_SIZE = 255 };

// The program's directory, ending in its last backslash; the whole path when
// it has none after the drive letter; empty when the path does not fit.
void BuildWorkdir(const char* program, char* workdir);
// workdir followed by "OLDTIME.DAT"; just the name when that does not fit.
void BuildTimefile(const char* workdir, char* timefile);

#endif
