// SPDX-License-Identifier: MIT
#include "errors.h"

#include "dos.h"
#include "output.h"
#include "raw.h"

namespace dos {
namespace {

// Keeps the error of the last failed DOS call and turns it into a message. fail stores a code and
// returns the -1 its callers pass on; perror later writes the text error_text finds for that code.
// There is one record for all callers and a success does not clear it, so perror must come before
// another call can fail.
int last_error = 0;

struct ErrorText {
    int error;
    const char* text;
};

// Each DOS error as a DOS compiler's C library reports it.
const ErrorText texts[] = {
    {ERR_INVFUNC, "Invalid argument"},
    {ERR_NOENT, "No such file or directory"},
    {ERR_NOPATH, "No such file or directory"},
    {ERR_MFILE, "Too many open files"},
    {ERR_ACCES, "Permission denied"},
    {ERR_BADF, "Bad file number"},
    {ERR_NOMEM, "Not enough memory"},
    {ERR_BADENV, "Invalid environment"},
    {ERR_BADFORMAT, "Exec format error"},
    {ERR_INVACCESS, "Invalid argument"},
    {ERR_BADDATA, "Invalid data"},
    {ERR_DRIVE, "No such device"},
    {ERR_NOMOREFILES, "No such file or directory"},
    {ERR_WRPROT, "Permission denied"},
    {ERR_NOTREADY, "Input/output error"},
    {ERR_WRITEFAULT, "Input/output error"},
    {ERR_READFAULT, "Input/output error"},
    {ERR_GENERAL, "Input/output error"},
    {ERR_SHARE, "Permission denied"},
    {ERR_DISKFULL, "No space left on device"},
    {ERR_FAILI24, "Input/output error"},
};

}  // namespace

// Takes the code as a positive number, so callers negate what the raw calls return.
int fail(int error) {
    // DOS says only that the handler failed the call; the handler kept why.
    if (error == ERR_FAILI24) error = raw::critical_error();
    last_error = error;
    return -1;
}

const char* error_text(int error) {
    // The codes have gaps, so the table is searched, not indexed; 0 has no row and gives the
    // fallback.
    for (const ErrorText& e : texts)
        if (e.error == error) return e.text;
    return "Unknown error";
}

void perror(const char* text) {
    stream_write(STDERR, text);
    stream_write(STDERR, ": ");
    stream_write(STDERR, error_text(last_error));
    stream_write(STDERR, "\n");
}

}  // namespace dos
