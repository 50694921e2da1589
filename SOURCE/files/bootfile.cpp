// SPDX-License-Identifier: MIT
#include "files/bootfile.h"

#include <cstdint>

#include "files/bootblock.h"
#include "files/report.h"
#include "platform/dos.h"
#include "results.h"

namespace {

const char BootFile[] = "a:\\autoexec.bat";
const char BackFile[] = "a:\\autoexec.bak";
// The rebuilt boot file, whole before it takes the boot file's place.
const char NewFile[] = "a:\\autoexec.$$$";

const char StartMarker[] = BOOT_START_MARKER;
const char EndMarker[] = BOOT_END_MARKER;
const char ContinueText[] = BOOT_CONTINUE_TEXT;
const char StartText[] = BOOT_START_TEXT;
enum { CONTENT_SIZE = 48, LINE_SIZE = 255, LF = 10, CR = 13, CTRL_Z = 26 };
// A rewrite that found no complete block: nothing was written, and it is
// said only once the caller knows what it was for.
enum { NO_BLOCK = 2 };
// A content with its three line ends as CR LF, as it stands in the file.
enum { STORED_SIZE = CONTENT_SIZE + 3, MAX_BLOCKS = 8 };
static_assert(sizeof ContinueText - 1 + 2 == CONTENT_SIZE, "results byte and line feed complete it");
static_assert(sizeof StartText - 1 == CONTENT_SIZE, "same length as the continuing content");

int TextLength(const char* text) {
    int length = 0;
    while (text[length] != '\0') length++;
    return length;
}

int SameText(const char* line, int length, const char* text, int textlength) {
    if (length != textlength) return 0;
    for (int i = 0; i < length; i++)
        if (line[i] != text[i]) return 0;
    return 1;
}

// The boot file a character at a time, with the line each character ends up
// in: the rebuild copies characters, the in-place check counts them, and all
// look for the markers in whole lines.
struct LineReader {
    int fd;
    char line[LINE_SIZE];
    int length;     // characters kept in line
    int toolong;    // the line outgrew line: it is never a marker
    int ended;      // the last character read ended its line
    int32_t at;     // characters read from the file
    int32_t start;  // where the line being read starts
};

void StartLines(LineReader* r, int fd) {
    r->fd = fd;
    r->length = 0;
    r->toolong = 0;
    r->ended = 0;
    r->at = 0;
    r->start = 0;
}

// 1 with the next character, 0 at the end of the file, -1 when the read failed.
int ReadChar(LineReader* r, char* character) {
    if (r->ended) {
        r->length = 0;
        r->toolong = 0;
        r->ended = 0;
        r->start = r->at;
    }
    int got = dos::read(r->fd, character, 1);
    if (got != 1) return got < 0 ? -1 : 0;
    r->at++;
    if (r->length < LINE_SIZE - 1)
        r->line[r->length++] = *character;
    else
        r->toolong = 1;
    r->ended = *character == LF;
    return 1;
}

// 1 when the line, less its last `ending` characters (its line end), is the
// marker without its own.
int LineIsMarker(const LineReader* r, int ending, const char* marker) {
    return !r->toolong && SameText(r->line, r->length - ending, marker, TextLength(marker) - 1);
}

int WriteAll(int fd, const char* text, int length) {
    return dos::write(fd, text, static_cast<unsigned>(length)) == length ? FILE_DONE : FILE_FAILED;
}

// A close that fails may leave what was written off the disk, so for a file
// just written it counts as a failed write.
int Rebuilt(int OldAutoexec, int NewAutoexec) {
    dos::close(OldAutoexec);
    if (dos::close(NewAutoexec) != 0) return FileMsg(BootFile);
    return FILE_DONE;
}

int WriteFailed(int OldAutoexec, int NewAutoexec) {
    FileMsg(BootFile);
    dos::close(OldAutoexec);
    dos::close(NewAutoexec);
    return FILE_FAILED;
}

// The line filter: copies the backup into the new boot file, putting content
// in place of every block's old lines. A block still open at the end of the
// file (no end marker) counts as none.
int Rebuild(int OldAutoexec, int NewAutoexec, const char* content, int* blocks) {
    int inblock = 0;
    LineReader lines;
    char autochar = 0;

    StartLines(&lines, OldAutoexec);
    for (;;) {
        int got = ReadChar(&lines, &autochar);
        if (got < 0) {
            FileMsg("A:\\AUTOEXEC.BAT");
            dos::close(OldAutoexec);
            dos::close(NewAutoexec);
            return FILE_FAILED;
        }
        if (got == 0) break;
        if (inblock == 0 && WriteAll(NewAutoexec, &autochar, 1) != FILE_DONE)
            return WriteFailed(OldAutoexec, NewAutoexec);
        if (autochar == LF) {
            if (LineIsMarker(&lines, 1, StartMarker)) inblock = 1;
            if (LineIsMarker(&lines, 1, EndMarker) && inblock == 2) {
                inblock = 0;
                (*blocks)++;
                if (WriteAll(NewAutoexec, EndMarker, TextLength(EndMarker)) != FILE_DONE)
                    return WriteFailed(OldAutoexec, NewAutoexec);
            }
        }
        if (inblock == 1) {
            if (WriteAll(NewAutoexec, content, CONTENT_SIZE) != FILE_DONE) return WriteFailed(OldAutoexec, NewAutoexec);
            inblock = 2;
        }
        if (dos::eof(OldAutoexec) == 1) break;
    }
    // A file typed by hand often lacks its last line end: an end marker
    // there still closes the block, and goes back with its line end.
    if (inblock == 2 && !lines.ended && LineIsMarker(&lines, 0, EndMarker)) {
        inblock = 0;
        (*blocks)++;
        if (WriteAll(NewAutoexec, EndMarker, TextLength(EndMarker)) != FILE_DONE)
            return WriteFailed(OldAutoexec, NewAutoexec);
    }
    if (inblock != 0) *blocks = 0;
    return Rebuilt(OldAutoexec, NewAutoexec);
}

// Where each block's content starts, when the boot file is in the form a
// rebuild writes (CR LF line ends, no Ctrl-Z) and each block holds a
// content's bytes: the number of blocks, or 0 when it must be rebuilt.
int BlocksInPlace(int32_t* offsets) {
    int Autoexec = dos::open(BootFile, dos::MODE_BINARY);
    if (Autoexec < 0) return 0;
    LineReader lines;
    int32_t contentat = -1;  // in a block: where its content starts
    int count = 0;
    int inform = 1;
    int got = 0;
    char previous = 0;
    char autochar = 0;
    StartLines(&lines, Autoexec);
    while (inform && (got = ReadChar(&lines, &autochar)) == 1) {
        if (autochar == CTRL_Z || (previous == CR) != (autochar == LF)) inform = 0;
        previous = autochar;
        if (autochar != LF) continue;
        // The line without its CR LF, as the line filter sees it.
        if (LineIsMarker(&lines, 2, StartMarker)) {
            // A start marker inside a block gets a content of its own in a rebuild.
            if (contentat >= 0 || count == MAX_BLOCKS) inform = 0;
            contentat = lines.at;
        } else if (contentat >= 0 && LineIsMarker(&lines, 2, EndMarker)) {
            if (lines.start - contentat != STORED_SIZE) inform = 0;
            if (inform) offsets[count++] = contentat;
            contentat = -1;
        }
    }
    dos::close(Autoexec);
    if (got < 0 || previous == CR || contentat >= 0) inform = 0;
    return inform ? count : 0;
}

// Each block's bytes changed where they stand: there is never a moment
// without a boot file, and a write is all or nothing within its sector.
int RewriteInPlace(const int32_t* offsets, int count, const char* content) {
    char stored[STORED_SIZE];
    int length = 0;
    for (int i = 0; i < CONTENT_SIZE && length < STORED_SIZE; i++) {
        if (content[i] == LF) stored[length++] = CR;
        stored[length++] = content[i];
    }
    int Autoexec = dos::open(BootFile, dos::MODE_BINARY | dos::MODE_UPDATE);
    if (Autoexec < 0) return FileMsg(BootFile);
    for (int i = 0; i < count; i++)
        if (dos::lseek(Autoexec, offsets[i]) != offsets[i] || WriteAll(Autoexec, stored, STORED_SIZE) != FILE_DONE) {
            FileMsg(BootFile);
            dos::close(Autoexec);
            return FILE_FAILED;
        }
    if (dos::close(Autoexec) != 0) return FileMsg(BootFile);
    return FILE_DONE;
}

// The rename failed after the old boot file went: the rebuilt copy is
// written in its place instead, or failing that the text it had.
int PutBack() {
    FileMsg(BootFile);
    if (CopyFile(NewFile, BootFile) == FILE_DONE) {
        dos::remove(NewFile);
        return RewrittenMsg("A:\\AUTOEXEC.BAT", "A:\\AUTOEXEC.$$$");
    }
    CopyFile(BackFile, BootFile);
    return FILE_FAILED;
}

// The backup must be whole before the boot file is touched: a rebuild from a
// missing or cut-off backup would replace the boot file with less text. A
// file in the rebuilt form has its block rewritten in place; any other is
// rebuilt whole under another name and only then put in the boot file's
// place (its one gap without a boot file is that rename's). A file with no
// complete block is left as it is. Gives FILE_DONE, FILE_FAILED (reported)
// or NO_BLOCK (not reported).
int RewriteBlock(const char* content) {
    int blocks = 0;
    int32_t offsets[MAX_BLOCKS];
    if (CopyFile(BootFile, BackFile) != FILE_DONE) return FILE_FAILED;
    int inplace = BlocksInPlace(offsets);
    if (inplace > 0) return RewriteInPlace(offsets, inplace, content);
    int OldAutoexec = dos::open(BackFile, dos::MODE_TEXT);
    if (OldAutoexec < 0) return FileMsg("A:\\AUTOEXEC.BAK");
    int NewAutoexec = dos::creat(NewFile, dos::MODE_TEXT);
    if (NewAutoexec < 0) {
        FileMsg(BootFile);
        dos::close(OldAutoexec);
        return FILE_FAILED;
    }
    int result = Rebuild(OldAutoexec, NewAutoexec, content, &blocks);
    if (result == FILE_DONE && blocks == 0) result = NO_BLOCK;
    if (result != FILE_DONE) {
        dos::remove(NewFile);
        return result;
    }
    dos::remove(BootFile);
    if (dos::rename(NewFile, BootFile) != 0) return PutBack();
    return FILE_DONE;
}

int Finished(int result) {
    if (result == NO_BLOCK) return NoBlockMsg("A:\\AUTOEXEC.BAT");
    return result;
}

}  // namespace

int CopyFile(const char* FromFile, const char* ToFile) {
    int from = dos::open(FromFile, dos::MODE_TEXT);
    if (from < 0) return FileMsg(FromFile);
    int to = dos::creat(ToFile, dos::MODE_TEXT);
    if (to < 0) {
        FileMsg(ToFile);
        dos::close(from);
        return FILE_FAILED;
    }
    char character = 0;
    for (;;) {
        int got = dos::read(from, &character, 1);
        if (got < 0) {
            FileMsg(FromFile);
            break;
        }
        if (got > 0 && dos::write(to, &character, 1) != 1) {
            FileMsg(ToFile);
            break;
        }
        if (got == 0 || dos::eof(from) == 1) {
            dos::close(from);
            // A copy whose close failed may not be whole on the disk.
            if (dos::close(to) != 0) return FileMsg(ToFile);
            return FILE_DONE;
        }
    }
    dos::close(from);
    dos::close(to);
    return FILE_FAILED;
}

int ArmAuto(Test_Results results) {
    char content[CONTENT_SIZE];
    int length = TextLength(ContinueText);
    for (int i = 0; i < length; i++) content[i] = ContinueText[i];
    content[length] = static_cast<char>(ResultsByte(results));
    content[length + 1] = LF;
    // Without a block nothing would start the second part after the restart.
    return Finished(RewriteBlock(content));
}

int ResetAuto() { return Finished(RewriteBlock(StartText)); }

int BlockArmed() {
    int Autoexec = dos::open(BootFile, dos::MODE_TEXT);
    if (Autoexec < 0) return 0;
    LineReader lines;
    int since = 0;  // lines since a start marker, 0 when none
    int armed = 0;
    char autochar = 0;
    StartLines(&lines, Autoexec);
    while (!armed && ReadChar(&lines, &autochar) == 1) {
        if (autochar != LF) continue;
        // The continuing content's second line: "ECHO Continuing Centurio...".
        if (since == 2 && !lines.toolong && SameText(lines.line, lines.length, ContinueText + 10, 28)) armed = 1;
        if (LineIsMarker(&lines, 1, StartMarker))
            since = 1;
        else if (since != 0)
            since++;
    }
    dos::close(Autoexec);
    return armed;
}
