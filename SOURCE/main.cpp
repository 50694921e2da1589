#include <cstdint>

#include "centrio.h"
#include "platform/console.h"
#include "platform/dos.h"

Test_Results results;

uint8_t ResultsByte(Test_Results r) {
    return static_cast<uint8_t>(r.CMOSRol | r.BIOSAccept << 1 | r.BIOSFix << 2 | r.BIOSLeap << 3 |
                                r.CMOSLeap << 4 | r.Dummy << 5 | r.CentAt32 << 6 | r.CentAt37 << 7);
}

int ExitStatus(Test_Results r) { return ResultsByte(r) & 0x1F; }

void DecodeResults(uint8_t character) {
    results.CMOSRol = character & 1;
    results.BIOSAccept = (character >> 1) & 1;
    results.CentAt32 = (character >> 6) & 1;
    results.CentAt37 = (character >> 7) & 1;
}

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

int FileMsg(const char* name) {
    dos::printf("\n\nCan't access file %s", name);
    dos::perror("");
    return 1;
}

int CentrioMain(int argc, char* args[]) {
    static char empty[] = "";
    char workdir[PATH_SIZE];
    char timefile[PATH_SIZE];
    char truecell = 1;
    char falsecell = 0;

    dos::own_interruptions();
    dos::console_open();
    BuildWorkdir(args[0], workdir);
    const char* argument = argc > 1 ? args[1] : empty;
    BuildTimefile(workdir, timefile);
    int notrestarted = 0;
    if (argc > 1)
        RunSecondPart(argument, timefile, &truecell, &falsecell);
    else
        notrestarted = RunFirstPart(timefile, &truecell, &falsecell);

    dos::_setcursortype(dos::CURSOR_NORMAL);
    dos::console_close();
    // A status of the results would pass for a finished test.
    if (notrestarted) return STATUS_NOT_RESTARTED;
    return ExitStatus(results);
}
