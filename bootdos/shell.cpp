// SPDX-License-Identifier: MIT
// The kernel's start and its command interpreter: A:\AUTOEXEC.BAT read a
// line at a time by position (a program may rewrite the file under it),
// or, without one, the date and time prompts and then the A:\> prompt.
#include "kernel.h"

namespace kdos {
namespace {

// Boots the kernel, then interprets commands in an endless loop, taking each line from the running
// batch file or, when none runs, from the keyboard. A batch file is only a name and a byte
// position on a small stack: the loop reads one line, moves the position past it and executes it,
// so CALL and GOTO work by changing that state and returning. Built-in commands are tried first,
// and other names go to run_program, which starts a batch file or hands a program to exec. One
// line buffer serves several readers, so text needed after the next read is copied out first.
enum { LINE = 128, BATCH_DEPTH = 4 };

struct Batch {
    // The directory form of the name, extension from index 8. The file is looked up by it again
    // for each line, so no slot or size is kept from one line to the next.
    char name[NAME_SIZE];
    // Byte offset of the next line to read, already past the line being executed.
    uint32_t position;
};
// A stack: batches[batch_depth - 1] is the running file and those below are its callers, each
// waiting at its own position. Depth 0 means commands come from the keyboard.
Batch batches[BATCH_DEPTH];
int batch_depth;
bool echo_on = true;
// The exit status of the last program that exec could start; a failed load leaves it alone.
uint8_t errorlevel;
// Shared by batch lines, typed lines, the answers to DATE and TIME and the blocks TYPE reads. A
// command's text usually points into it, so any of those reads destroys that text.
char line[LINE];

// The word must be given in capitals, as only the text is folded. A separator has to follow it:
// "echo.hi" starts with ECHO, "ECHOES" does not.
bool starts_word(const char* s, const char* word) {
    int i = 0;
    for (; word[i] != '\0'; i++)
        if (upper(s[i]) != word[i]) return false;
    char c = s[i];
    return c == '\0' || is_space(c) || c == '.' || c == ',' || c == ';' || c == '=' || c == '/' || c == ':';
}

const char* skip_spaces(const char* s) {
    while (is_space(*s)) s++;
    return s;
}

const char* after_word(const char* s) {
    while (*s != '\0' && !is_space(*s)) s++;
    return skip_spaces(s);
}

// The next line of the batch file at the top: false when it has ended.
bool batch_line() {
    Batch& b = batches[batch_depth - 1];
    FileState file = {};
    int slot = dir_find(b.name, &file.entry);
    if (slot < 0) return false;
    file.slot = static_cast<int16_t>(slot);
    uint16_t got;
    // At most 127 bytes are read, leaving room for the NUL. A longer line is cut there and its
    // remainder comes back as the next line.
    if (file_rw(false, &file, b.position, kernel_segment, near(line), LINE - 1, &got) != 0 || got == 0) return false;
    uint16_t n = 0, used = 0;
    while (used < got && line[used] != '\n') {
        // Ctrl-Z ends the file. With text before it, that text is returned first and the position
        // stops on the Ctrl-Z, so the next call finds it at once and reports the end.
        if (line[used] == 0x1A) {
            if (n == 0 && used == 0) return false;
            got = used;
            break;
        }
        used++;
    }
    n = used;
    // "ECHO HI" with CR LF has its LF at index 8: used becomes 9 and moves the position to the
    // next line, while n drops from 8 to 7 as the CR is cut off.
    if (used < got) used++;  // the LF
    while (n > 0 && line[n - 1] == '\r') n--;
    line[n] = '\0';
    for (uint16_t i = 0; i < n; i++)
        if (line[i] == '\r') line[i] = ' ';
    b.position += used;
    return true;
}

// Without call the new file takes the place of the running one, which is never resumed; with call
// it goes on top, and the caller later continues after its CALL line. Only the state is set here:
// shell_main reads the lines.
bool start_batch(const char* name11, bool call) {
    if (!call && batch_depth > 0) batch_depth--;
    if (batch_depth == BATCH_DEPTH) {
        con_write("Too many batch files\r\n");
        return false;
    }
    Batch& b = batches[batch_depth++];
    for (int i = 0; i < NAME_SIZE; i++) b.name[i] = name11[i];
    b.position = 0;
    return true;
}

void goto_label(const char* text) {
    if (batch_depth == 0) return;
    if (*text == ':') text++;
    // The search reads lines into the buffer the label was in.
    char label[9];
    int n = 0;
    while (n < 8 && text[n] != '\0' && !is_space(text[n])) {
        label[n] = text[n];
        n++;
    }
    label[n] = '\0';
    // The search starts from the top of the file, so a label may stand before or after the GOTO
    // and the first match wins. On a match batch_line has already moved the position past the
    // label's line, where execution goes on.
    batches[batch_depth - 1].position = 0;
    while (batch_line()) {
        const char* s = skip_spaces(line);
        if (*s != ':') continue;
        s++;
        int i = 0;
        while (i < 8 && label[i] != '\0' && !is_space(label[i]) && upper(s[i]) == upper(label[i])) i++;
        // Only eight characters count, so GOTO LONGLABEL1 stops at :LONGLABEL2. A shorter label
        // must end at the same place in both: GOTO AB does not match :ABC.
        bool label_end = label[i] == '\0' || is_space(label[i]) || i == 8;
        bool line_end = s[i] == '\0' || is_space(s[i]) || i == 8;
        if (label_end && line_end) return;
    }
    con_write("Label not found\r\n");
    batch_depth--;
}

bool find_file(const char* name, char* name11) {
    DirEntry entry;
    return parse_path(name, name11) == 0 && dir_find(name11, &entry) >= 0;
}

bool take_date(const char* text) {
    dosapi::DateEntry d;
    // parse_date checks only the form and completes the year, 99 to 1999 and 79 to 2079; set_date
    // decides whether such a day is accepted. Text that does not parse never reaches the clock.
    return dosapi::parse_date(text, &d) && set_date(d.year, d.month, d.day);
}

bool take_time(const char* text) {
    dosapi::TimeEntry t;
    return dosapi::parse_time(text, &t) && set_time(t.hour, t.minute, t.second, t.hundredth);
}

// DATE and TIME: the clock shown, then a new value asked for until one is
// taken; a blank line keeps the clock as it is. A value given with the
// command is tried first.
void ask(const char* argument, const char* shown, const char* prompt, const char* invalid, bool (*take)(const char*)) {
    if (*argument == '\0') con_write(shown);
    // Clearing the argument after a refusal makes every further round prompt, so a bad value given
    // with the command is tried just once.
    for (;; argument = "") {
        if (*argument == '\0') {
            con_write(prompt);
            // The limit is the 11 characters of "23:59:59.99" and one for the NUL. An argument
            // that pointed into line has been tried by now, so it may be overwritten.
            read_line(line, dosapi::kEntryLength + 1);
            argument = line;
            if (*skip_spaces(line) == '\0') return;
        }
        if (take(argument)) return;
        con_write(invalid);
    }
}

void date_command(const char* argument) {
    char shown[dosapi::kDateLineSize];
    Date d = dos_date();
    dosapi::date_line(shown, dosapi::DateEntry{d.year, d.month, d.day});
    ask(argument, shown, dosapi::kEnterDate, dosapi::kInvalidDate, take_date);
}

void time_command(const char* argument) {
    char shown[dosapi::kTimeLineSize];
    Time t = dos_time();
    dosapi::time_line(shown, dosapi::TimeEntry{t.hour, t.minute, t.second, t.hundredth});
    ask(argument, shown, dosapi::kEnterTime, dosapi::kInvalidTime, take_time);
}

void dir_command() {
    con_write(" Directory of A:\\\r\n\r\n");
    DirEntry e;
    uint16_t files = 0;
    // The search resumes at slot + 1; passing slot again would find the same entry for ever.
    for (int slot = dir_next(0, &e); slot >= 0; slot = dir_next(slot + 1, &e)) {
        if (e.attribute & (ATTR_HIDDEN | ATTR_SYSTEM)) continue;
        files++;
        con_write_n(e.name, 8);
        con_putc(' ');
        con_write_n(e.name + 8, 3);
        con_dec(e.size, 10, ' ');
        con_putc(' ');
        dosapi::DateEntry date = dosapi::fat_date_of(e.date);
        dosapi::TimeEntry time = dosapi::fat_time_of(e.time);
        con_dec(date.month, 2, ' ');
        con_putc('-');
        con_dec(date.day, 2, '0');
        con_putc('-');
        con_dec(date.year % 100, 2, '0');
        con_putc(' ');
        con_dec(time.hour, 2, ' ');
        con_putc(':');
        con_dec(time.minute, 2, '0');
        con_write("\r\n");
    }
    con_dec(files, 9, ' ');
    con_write(" file(s)");
    con_dec(free_bytes(), 15, ' ');
    con_write(" bytes free\r\n");
}

void type_command(const char* argument) {
    char name[NAME_SIZE];
    FileState file = {};
    // The name is converted before the first read, because argument normally points into line,
    // which the loop below fills with the file's contents.
    int slot = parse_path(argument, name) == 0 ? dir_find(name, &file.entry) : -1;
    if (slot < 0) {
        con_write("File not found\r\n");
        return;
    }
    file.slot = static_cast<int16_t>(slot);
    uint32_t at = 0;
    for (;;) {
        uint16_t got;
        // The whole buffer is used, as the bytes are printed by count and need no NUL. Output
        // stops at a Ctrl-Z, at the end of the file or at a read error.
        if (file_rw(false, &file, at, kernel_segment, near(line), LINE, &got) != 0 || got == 0) return;
        for (uint16_t i = 0; i < got; i++) {
            if (line[i] == 0x1A) return;
            con_putc(line[i]);
        }
        at += got;
    }
}

// Walks the NUL-ended strings of the environment until an empty one. A null only shows them all;
// otherwise it is a prefix in capitals, such as "PATH=", and strings that differ are stepped over
// without being printed.
void print_environment(const char* only) {
    uint16_t seg = peekw(current_psp, offsetof(Psp, environment));
    uint16_t at = 0;
    while (peekb(seg, at) != 0) {
        bool show = true;
        if (only != nullptr)
            for (int i = 0; only[i] != '\0'; i++)
                if (upper(static_cast<char>(peekb(seg, static_cast<uint16_t>(at + i)))) != only[i]) show = false;
        while (char c = static_cast<char>(peekb(seg, at++)))
            if (show) con_putc(c);
        if (show) con_write("\r\n");
    }
}

// Declared ahead because the calls form a circle: execute runs IF through the command table, and
// IF calls execute for the command behind its condition.
void run_program(const char* command, const char* tail);

void execute(char* text);

// Evaluates the test at s and moves s on to the command after it, which is how if_command finds
// what to run.
bool condition(const char*& s) {
    bool negate = false;
    if (starts_word(s, "NOT")) {
        negate = true;
        s = after_word(s);
    }
    bool result;
    if (starts_word(s, "ERRORLEVEL")) {
        s = after_word(s);
        uint16_t n = 0;
        while (*s >= '0' && *s <= '9') n = static_cast<uint16_t>(n * 10 + (*s++ - '0'));
        // True for the given number or anything above it: after a status of 2, ERRORLEVEL 1 holds
        // and ERRORLEVEL 3 does not. Batch files therefore test the highest value first.
        result = errorlevel >= n;
    } else if (starts_word(s, "EXIST")) {
        s = after_word(s);
        char name[PATH_SIZE];
        int i = 0;
        while (*s != '\0' && !is_space(*s) && i < PATH_SIZE - 1) name[i++] = *s++;
        name[i] = '\0';
        char name11[NAME_SIZE];
        result = find_file(name, name11);
    } else {
        // string==string
        const char* a = s;
        while (*s != '\0' && !(s[0] == '=' && s[1] == '=')) s++;
        if (*s == '\0') {
            con_write("Syntax error\r\n");
            // The emptied text and the direct return keep the command from running, even after
            // NOT.
            s = "";
            return false;
        }
        // Blanks around the == do not count, but case does: "a == a" holds and "a==A" does not.
        // The right side ends at its first blank, where the command begins.
        int length = static_cast<int>(s - a);
        while (length > 0 && is_space(a[length - 1])) length--;
        s = skip_spaces(s + 2);
        const char* b = s;
        while (*s != '\0' && !is_space(*s)) s++;
        result = length == s - b;
        for (int i = 0; result && i < length; i++)
            if (a[i] != b[i]) result = false;
    }
    s = skip_spaces(s);
    return result != negate;
}

// Each built-in command gets the line from its own name on.
void echo_command(const char* s) {
    char sep = s[4];
    // One separator after ECHO is dropped and further blanks are printed. At the end of the text
    // there is none to drop, and stepping over the NUL would leave the string.
    const char* rest = sep == '\0' ? s + 4 : s + 5;
    if (sep == '.') {
        con_write(rest);
        con_write("\r\n");
    } else if (*skip_spaces(rest) == '\0') {
        con_write(echo_on ? "ECHO is on\r\n" : "ECHO is off\r\n");
    } else if (starts_word(skip_spaces(rest), "ON") && *after_word(skip_spaces(rest)) == '\0') {
        echo_on = true;
    } else if (starts_word(skip_spaces(rest), "OFF") && *after_word(skip_spaces(rest)) == '\0') {
        echo_on = false;
    } else {
        con_write(rest);
        con_write("\r\n");
    }
}

void rem_command(const char*) {}

void pause_command(const char*) {
    con_write("Press any key to continue . . .");
    // A function or arrow key arrives as 0 and then a second code, which has to be taken too or it
    // would count as the next key typed.
    if (con_getc(true) == 0) con_getc(false);
    con_write("\r\n");
}

// The mode set again, as it is: the screen cleared.
void cls_command(const char*) {
    uint16_t ax = 0x0F00, bx = 0;
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx) : : "cx", "dx", "memory");
    // INT 10h function 0Fh returns the mode in AL and the columns in AH. The mask makes AH 0, the
    // set-mode function, and clears bit 7 of AL, which would keep the old screen contents: 5003h
    // becomes 0003h.
    ax = static_cast<uint16_t>(ax & 0x7F);
    asm volatile("int $0x10" : "+a"(ax) : : "bx", "cx", "dx", "memory");
}

void goto_command(const char* s) { goto_label(after_word(s)); }

void if_command(const char* s) {
    s = after_word(s);
    if (condition(s) && *s != '\0') {
        // A nested IF copies from further along this same buffer to its start. That works because
        // the copy runs upwards and s is always ahead of the place written.
        static char rest[LINE];
        int i = 0;
        while (s[i] != '\0' && i < LINE - 1) {
            rest[i] = s[i];
            i++;
        }
        rest[i] = '\0';
        execute(rest);
    }
}

void call_command(const char* s) {
    s = after_word(s);
    char name11[NAME_SIZE];
    char name[PATH_SIZE];
    int i = 0;
    while (*s != '\0' && !is_space(*s) && i < PATH_SIZE - 5) name[i++] = *s++;
    name[i] = '\0';
    bool dotted = false;
    for (int j = 0; j < i; j++)
        if (name[j] == '.') dotted = true;
    if (!dotted) {
        const char* bat = ".BAT";
        for (int j = 0; j < 5; j++) name[i + j] = bat[j];
    }
    if (find_file(name, name11) && name11[8] == 'B' && name11[9] == 'A' && name11[10] == 'T')
        start_batch(name11, true);
    else
        run_program(name, s);
}

void set_command(const char* s) {
    s = after_word(s);
    if (*s == '\0')
        print_environment(nullptr);
    else if (env_set(s) != 0)
        con_write("Out of environment space\r\n");
}

// PATH and PROMPT: NAME VALUE or NAME=VALUE; PATH alone shows it.
void setting_command(const char* s) {
    // The second letter tells the two names apart, PATH from PROMPT, and gives the length to skip.
    bool path = upper(s[1]) == 'A';
    const char* value = s + (path ? 4 : 6);
    if (*value == '=') value++;
    value = skip_spaces(value);
    if (*value == '\0' && path) {
        print_environment("PATH=");
        return;
    }
    // Holds the longer name, "PROMPT=", with a full line's value behind it; the loop's limit keeps
    // the last byte for the NUL.
    static char setting[LINE + 8];
    const char* name = path ? "PATH=" : "PROMPT=";
    int n = 0;
    while (*name != '\0') setting[n++] = *name++;
    while (*value != '\0' && n < LINE + 7) setting[n++] = *value++;
    setting[n] = '\0';
    if (env_set(setting) != 0) con_write("Out of environment space\r\n");
}

void dir_line_command(const char*) { dir_command(); }
void type_line_command(const char* s) { type_command(after_word(s)); }
void date_line_command(const char* s) { date_command(after_word(s)); }
void time_line_command(const char* s) { time_command(after_word(s)); }
void ver_command(const char*) { con_write("\r\nCentDOS 5.00\r\n"); }

struct Command {
    const char* name;
    void (*run)(const char* s);
};

// Searched from the top by execute. Names are in capitals, as starts_word requires, and each
// handler must accept the text from the command's name on.
const Command commands[] = {
    {"ECHO", echo_command},      {"REM", rem_command},        {"PAUSE", pause_command},  {"CLS", cls_command},
    {"GOTO", goto_command},      {"IF", if_command},          {"CALL", call_command},    {"SET", set_command},
    {"PATH", setting_command},   {"PROMPT", setting_command}, {"DIR", dir_line_command}, {"TYPE", type_line_command},
    {"DATE", date_line_command}, {"TIME", time_line_command}, {"VER", ver_command},
};

// A built-in command, the current drive named alone (A: is the only one),
// or a program or batch file.
void execute(char* text) {
    const char* s = skip_spaces(text);
    // Blank lines and batch labels do nothing.
    if (*s == '\0' || *s == ':') return;
    for (const Command& c : commands)
        if (starts_word(s, c.name)) {
            c.run(s);
            return;
        }
    if ((upper(s[0]) == 'A') && s[1] == ':' && *skip_spaces(s + 2) == '\0') return;
    char name[PATH_SIZE];
    int i = 0;
    while (*s != '\0' && !is_space(*s) && *s != '/' && i < PATH_SIZE - 5) name[i++] = *s++;
    name[i] = '\0';
    run_program(name, s);
}

// NAME, NAME.COM, NAME.EXE or NAME.BAT from the current directory.
void run_program(const char* command, const char* tail) {
    char name[PATH_SIZE];
    char name11[NAME_SIZE];
    int n = 0;
    bool dotted = false;
    while (command[n] != '\0' && n < PATH_SIZE - 5) {
        name[n] = command[n];
        if (name[n] == '.') dotted = true;
        n++;
    }
    name[n] = '\0';
    static const char* const kinds[3] = {".COM", ".EXE", ".BAT"};
    bool found = false;
    // A name without a dot is tried with each extension in turn, so FOO.COM wins over FOO.EXE and
    // FOO.BAT. A name with one is looked up once, when k reaches its own extension; FOO.TXT
    // matches none and stays not found.
    for (int k = 0; k < 3 && !found; k++) {
        if (!dotted)
            for (int j = 0; j < 5; j++) name[n + j] = kinds[k][j];
        if (parse_path(name, name11) != 0) break;
        if (name11[8] != kinds[k][1] || name11[9] != kinds[k][2] || name11[10] != kinds[k][3]) {
            if (dotted) continue;
            break;
        }
        DirEntry e;
        found = dir_find(name11, &e) >= 0;
        if (dotted) break;
    }
    if (!found) {
        con_write("Bad command or file name\r\n");
        return;
    }
    if (name11[8] == 'B') {
        start_batch(name11, false);
        return;
    }
    // Laid out as in a PSP: length byte, text, CR. With the limit of 126 characters the CR lands
    // on the last of the 128 bytes; " /X" is stored as 3, the three characters and CR.
    static uint8_t command_tail[LINE];
    int length = 0;
    while (tail[length] != '\0' && length < 126) {
        command_tail[1 + length] = static_cast<uint8_t>(tail[length]);
        length++;
    }
    command_tail[0] = static_cast<uint8_t>(length);
    command_tail[1 + length] = '\r';
    uint8_t status = 0;
    // Segment in the high word and offset in the low, the same value kernel_main stores in vector
    // 22h.
    uint32_t back = static_cast<uint32_t>(kernel_segment) << 16 | near(reinterpret_cast<void*>(int22_entry));
    // Environment 0 gives the program a copy of its parent's.
    dosapi::ExecBlock block = {0, {near(command_tail), kernel_segment}, {0, 0}, {0, 0}};
    uint16_t error = exec(name, block, back, &status);
    if (error != 0)
        con_write(dosapi::exec_error_line(error));
    else
        errorlevel = status;
}

void prompt() {
    con_write("\r\nA:\\>");
    event("prompt");
}

}  // namespace

void shell_main() {
    char autoexec[NAME_SIZE];
    if (find_file("AUTOEXEC.BAT", autoexec)) {
        start_batch(autoexec, false);
    } else {
        con_write("\r\n");
        date_command("");
        time_command("");
    }
    for (;;) {
        // Checked anew on every pass, since the command just executed may have started, replaced
        // or ended a batch file.
        if (batch_depth > 0) {
            if (!batch_line()) {
                // As at the end of any batch file run from the prompt, echo is on again.
                if (--batch_depth == 0) echo_on = true;
                continue;
            }
            char* s = line;
            while (is_space(*s)) s++;
            // The @ hides only its own line and is removed before execute, whether echo is on or
            // off.
            bool quiet = *s == '@';
            if (quiet) s++;
            if (echo_on && !quiet && *skip_spaces(s) != ':' && *skip_spaces(s) != '\0') {
                con_write("\r\nA:\\>");
                con_write(s);
                con_write("\r\n");
            }
            execute(s);
            continue;
        }
        // The event is sent either way; echo decides only whether the prompt is shown.
        if (echo_on)
            prompt();
        else
            event("prompt");
        read_line(line, LINE);
        execute(line);
    }
}

// Runs the boot steps in order and never returns. The disk and the clock are started before
// shell_main, which at once looks for a file or shows the date.
extern "C" [[noreturn]] __attribute__((used)) void kernel_main(uint32_t drive) {
    uint32_t kernel = static_cast<uint32_t>(kernel_segment) << 16;
    set_vector(0x20, kernel | near(reinterpret_cast<void*>(int20_entry)));
    set_vector(0x21, kernel | near(reinterpret_cast<void*>(int21_entry)));
    set_vector(0x22, kernel | near(reinterpret_cast<void*>(int22_entry)));
    set_vector(0x23, kernel | near(reinterpret_cast<void*>(int23_entry)));
    set_vector(0x24, kernel | near(reinterpret_cast<void*>(int24_entry)));
    // Must be read before the next line replaces it, or the saved vector would be the kernel's own
    // handler.
    old_int0d = get_vector(0x0D);
    set_vector(0x0D, kernel | near(reinterpret_cast<void*>(int0d_entry)));
    harness_boot();
    files_boot();
    uint16_t kilobytes = memory_boot();
    root_psp_boot();
    event_begin("boot ");
    debug_dec(kilobytes, 1);
    debug_text(" KiB");
    event_end();
    con_write("\r\nCentDOS\r\n");
    if (!disk_boot(static_cast<uint8_t>(drive))) {
        con_write("Cannot read the boot disk\r\n");
        // HLT wakes at each interrupt, so it is repeated to stay here.
        for (;;) asm volatile("hlt");
    }
    clock_boot();
    event_clock();
    shell_main();
}

}  // namespace kdos
