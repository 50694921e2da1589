// SPDX-License-Identifier: MIT
#include "centrio.h"
#include "parts.h"
#include "paths.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "results.h"

// An argument on the command line selects the second part, none the first; a nonzero return from
// either becomes the exit status ahead of the results.
int CentrioMain(int argc, char* args[]) {
    static char empty[] = "";
    char workdir[PATH_SIZE];
    char timefile[PATH_SIZE];
    char truecell = 1;
    char falsecell = 0;

    // Comes before console_open so that Ctrl-C cannot end the program with a changed screen mode
    // still set.
    dos::own_interruptions();
    dos::console_open();
    BuildWorkdir(args[0], workdir);
    const char* argument = argc > 1 ? args[1] : empty;
    BuildTimefile(workdir, timefile);
    int stopped;
    if (argc > 1)
        stopped = RunSecondPart(argument, timefile, &truecell, &falsecell);
    else
        stopped = RunFirstPart(timefile, &truecell, &falsecell);

    dos::_setcursortype(dos::CURSOR_NORMAL);
    dos::console_close();
    // A status of the results would pass for a finished test.
    return stopped ? stopped : ExitStatus(results);
}
