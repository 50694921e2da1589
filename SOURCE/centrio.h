// The test sequence: the results record, the entry and the two parts.
#ifndef CENTURIO_CENTRIO_H
#define CENTURIO_CENTRIO_H

#include <cstdint>

#include "platform/dos.h"

// One byte of flags. For the five tests 1 means the test failed; the two
// century flags say which CMOS register holds the century.
struct Test_Results {
    uint8_t CMOSRol : 1;
    uint8_t BIOSAccept : 1;
    uint8_t BIOSFix : 1;
    uint8_t BIOSLeap : 1;
    uint8_t CMOSLeap : 1;
    uint8_t Dummy : 1;
    uint8_t CentAt32 : 1;
    uint8_t CentAt37 : 1;
};

extern Test_Results results;

enum { PATH_SIZE = 255 };

// The results byte, as the boot file carries it.
uint8_t ResultsByte(Test_Results r);
// The program's exit status: the five test flags, without the century flags.
int ExitStatus(Test_Results r);
// Takes the test flags and the century flags from a results character.
void DecodeResults(uint8_t character);
// The program's directory, ending in its last backslash; the whole path when
// it has none after the drive letter; empty when the path does not fit.
void BuildWorkdir(const char* program, char* workdir);
// workdir followed by "OLDTIME.DAT"; just the name when that does not fit.
void BuildTimefile(const char* workdir, char* timefile);

int FileMsg(const char* name);

// The exit status of a first part whose restart could not be started: no
// result, and none of the results' statuses.
enum { STATUS_NOT_RESTARTED = 255 };

// 0, or 1 when the restart could not be started (the test goes on only
// when the PC is restarted by hand).
int RunFirstPart(const char* timefile, char* truecell, char* falsecell);
void RunSecondPart(const char* arg, const char* timefile, char* truecell, char* falsecell);

// The program's main: gives the exit status, 0 to 31, or 255 when the
// restart could not be started.
int CentrioMain(int argc, char* args[]);

#endif
