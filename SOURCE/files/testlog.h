// CENTURIO.LOG: one line of text for each finished test, beside the program,
// so a floppy carried through many PCs keeps what each of them showed.
#ifndef CENTURIO_FILES_TESTLOG_H
#define CENTURIO_FILES_TESTLOG_H

#include <cstdint>

enum { LOG_LINE_SIZE = 128 };

// The log's path: timefile's directory and "CENTURIO.LOG"; just the name
// when that does not fit.
void BuildLogfile(const char* timefile, char* logfile);
// The line for the test the program has just finished, CR LF included:
//   1999-12-17 22:05:31  BIOS 01/10/96 FC  century 32  results 40  PPPNPNP  status  0  re-instated
// the time the clock was put back to, the BIOS's release date and model
// byte, the century register (32, 37 or --), the results character in hex,
// the grid's rows 6 to 18 (Pass, Fail, N/A, R for not tested again, or -
// for none), the exit status and whether the real time was re-instated
// (else "not-re-instated"), then " resumed" when the grid said so.
// Gives its length.
int BuildLogLine(char* line, int32_t settime, uint8_t character, int restored);
// Appends the line to the log in one write; a log that cannot take it all
// is left as it was and the failure reported. FILE_DONE or FILE_FAILED.
int AppendLog(const char* logfile, const char* line, int length);
// Both, for the test just finished.
int LogTest(const char* timefile, int32_t settime, uint8_t character, int restored);

#endif
