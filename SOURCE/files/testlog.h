// SPDX-License-Identifier: MIT
// CENTURIO.LOG: one line of text for each test that began, beside the
// program, so a floppy carried through many PCs keeps what each of them
// showed, and how each test ended.
#ifndef CENTURIO_FILES_TESTLOG_H
#define CENTURIO_FILES_TESTLOG_H

#include <cstdint>

enum { LOG_LINE_SIZE = 128 };

// The log's path: timefile's directory and "CENTURIO.LOG"; just the name
// when that does not fit.
void BuildLogfile(const char* timefile, char* logfile);
// The line for the test the program has just ended, CR LF included:
//   1999-12-17 22:05:31  BIOS 01/10/96 FC  century 32  results 40  PPPNPNP  status  0  re-instated
// the real time as the test left the clock, the BIOS's release date and
// model byte, the century register (32, 37 or --), the results character
// in hex, the grid's rows 6 to 18 (Pass, Fail, N/A, R for a row that could
// not be tested again, or - for a row not reached), the exit status and how
// the test ended: "re-instated" or "not-re-instated" when it completed, else
// "refused: ...", "stopped: ...", or "restart failed"; then " resumed" when
// the grid said the test was resumed. Gives its length.
int BuildLogLine(char* line, int32_t settime, uint8_t character, int status, const char* how);
// Appends the line to the log in one write; a log that cannot take it all
// is left as it was, and the failure reported when `report` says so.
// FILE_DONE or FILE_FAILED.
int AppendLog(const char* logfile, const char* line, int length, int report);
// Both, for the test just ended. A test that did not complete has had its
// failure told already: a log that cannot take its line says nothing more.
int LogTest(const char* timefile, int32_t settime, uint8_t character, int status, const char* how);

#endif
