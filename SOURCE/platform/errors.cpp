#include "errors.h"

#include "dos.h"
#include "output.h"
#include "raw.h"

namespace dos {
namespace {

int last_error = 0;

struct ErrorText {
    int error;
    const char* text;
};

const ErrorText texts[] = {
    {ERR_NOENT, "No such file or directory"},
    {ERR_MFILE, "Too many open files"},
    {ERR_ACCES, "Permission denied"},
    {ERR_BADF, "Bad file number"},
    {ERR_INVAL, "Invalid argument"},
    {ERR_NOSPC, "No space left on device"},
    {ERR_IO, "Input/output error"},
};

}  // namespace

int fail(int error) {
    last_error = error;
    return -1;
}

const char* error_text(int error) {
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
