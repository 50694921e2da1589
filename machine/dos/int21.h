// SPDX-License-Identifier: MIT
// The DOS services of INT 21h the program uses, over the register record:
//   02h, 09h    console output (through the BIOS teletype)
//   07h, 08h    key input without echo (an extended key as 0, then its scan code)
//   2Ah-2Dh     date and time of day, get and set (a refused value gives AL = FFh)
//   30h         version
//   3Ch-42h     create, open, close, read, write, delete, seek
//   4400h       device information
//   4Ah         resize the program's memory
//   4B00h       load and run a program; 4Ch exit; 4Dh the child's exit status
// Failures set the carry flag with a DOS error code in AX.
#pragma once

#include <cstdint>

#include "dos/dos_machine.h"
#include "hw/registers.h"

namespace machine {

void dos_int21(DosMachine& m, Registers& r);

// The functions above by name: the dispatcher runs them from this table, and
// whoever describes a call (the trace) knows it from here too.
enum class DosFn : std::uint8_t {
    key_input_echo,
    console_output,
    key_input_raw,
    key_input,
    print_string,
    set_vector,
    get_date,
    set_date,
    get_time,
    set_time,
    version,
    break_setting,
    get_vector,
    create,
    open,
    close,
    read,
    write,
    remove,
    seek,
    device_control,
    resize_memory,
    exec,
    exit,
    child_status,
    rename,
};

struct Int21Function {
    std::uint8_t ah;
    DosFn fn;
    const char* name;
    bool takes_path;  // DS:DX names a file or program (rename: ES:DI its new name)
    void (*run)(DosMachine& m, Registers& r);
};

// nullptr for a function this DOS does not answer.
const Int21Function* int21_function(std::uint8_t ah);

// Handles 0-4 are the standard devices; files of drive A: come after them.
inline constexpr int kFirstFileHandle = 5;

}  // namespace machine
