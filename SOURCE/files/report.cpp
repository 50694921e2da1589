// SPDX-License-Identifier: MIT
#include "files/report.h"

#include "platform/dos.h"

int FileMsg(const char* name) {
    dos::printf("\n\nCan't access file %s", name);
    // Gives the last error's reason, so report before a cleanup close can replace it.
    dos::perror("");
    return FILE_FAILED;
}

int NoBlockMsg(const char* name) {
    dos::printf("\n\nNo Centurio block in %s", name);
    return FILE_FAILED;
}

int RewrittenMsg(const char* name, const char* from) {
    dos::printf("\n\n%s has been written again from %s.", name, from);
    // PutBack returns this, so a recovered boot file counts as rewritten.
    return FILE_DONE;
}
