// SPDX-License-Identifier: MIT
// What the program says when a file lets it down. Each report gives the
// failure's code, so a caller can end with it.
#ifndef CENTURIO_FILES_REPORT_H
#define CENTURIO_FILES_REPORT_H

// What a file operation that reports its own failures gives.
enum { FILE_DONE = 0, FILE_FAILED = 1 };

// The file could not be read or written, with DOS's reason; FILE_FAILED.
int FileMsg(const char* name);
// The boot file holds no complete block to rewrite; FILE_FAILED.
int NoBlockMsg(const char* name);
// A file was put back from a copy after a failure; FILE_DONE.
int RewrittenMsg(const char* name, const char* from);

#endif
