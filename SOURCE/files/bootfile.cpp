#include "files/bootfile.h"

#include <cstdint>

#include "centrio.h"
#include "platform/dos.h"

namespace {

const char BootFile[] = "a:\\autoexec.bat";
const char BackFile[] = "a:\\autoexec.bak";
// The rebuilt boot file, whole before it takes the boot file's place.
const char NewFile[] = "a:\\autoexec.$$$";

const char StartMarker[] = "REM ----- Start of Centurio -----\n";
const char EndMarker[] = "REM ----- End of Centurio -----\n";

// Both contents are 48 characters, so swapping one for the other leaves every
// later line where the command interpreter expects it.
const char ContinueText[] = "@ECHO OFF\nECHO Continuing Centurio...\nCENTRIO ";
const char StartText[] = "@ECHO OFF\nECHO Starting Centurio...  \nCENTRIO  \n";
enum { CONTENT_SIZE = 48, LINE_SIZE = 255, LF = 10, CR = 13, CTRL_Z = 26 };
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

int SameLine(const char* line, int length, const char* marker) {
    return SameText(line, length, marker, TextLength(marker));
}

int WriteAll(int fd, const char* text, int length) {
    return dos::write(fd, text, static_cast<unsigned>(length)) == length;
}

// A close that fails may leave what was written off the disk, so for a file
// just written it counts as a failed write.
int Rebuilt(int OldAutoexec, int NewAutoexec) {
    dos::close(OldAutoexec);
    if (dos::close(NewAutoexec) != 0) return FileMsg(BootFile);
    return 0;
}

int WriteFailed(int OldAutoexec, int NewAutoexec) {
    FileMsg(BootFile);
    dos::close(OldAutoexec);
    dos::close(NewAutoexec);
    return 1;
}

// The line filter: copies the backup into the new boot file, putting content
// in place of every block's old lines. A block still open at the end of the
// file (no end marker) counts as none.
int Rebuild(int OldAutoexec, int NewAutoexec, const char* content, int* blocks) {
    int inblock = 0;
    char thisline[LINE_SIZE];
    int linpos = 0;
    // A line too long for thisline is still copied or dropped with the
    // others, but is never taken for a marker.
    int toolong = 0;
    char autochar = 0;

    thisline[0] = '\0';
    for (;;) {
        int got = dos::read(OldAutoexec, &autochar, 1);
        if (got < 0) {
            FileMsg("A:\\AUTOEXEC.BAT");
            dos::close(OldAutoexec);
            dos::close(NewAutoexec);
            return 1;
        }
        if (got == 0) break;
        if (inblock == 0 && !WriteAll(NewAutoexec, &autochar, 1)) return WriteFailed(OldAutoexec, NewAutoexec);
        if (linpos < LINE_SIZE - 1) {
            thisline[linpos++] = autochar;
            thisline[linpos] = '\0';
        } else {
            toolong = 1;
        }
        if (autochar == LF) {
            if (!toolong && SameLine(thisline, linpos, StartMarker)) inblock = 1;
            if (!toolong && SameLine(thisline, linpos, EndMarker) && inblock == 2) {
                inblock = 0;
                (*blocks)++;
                if (!WriteAll(NewAutoexec, EndMarker, TextLength(EndMarker)))
                    return WriteFailed(OldAutoexec, NewAutoexec);
            }
            linpos = 0;
            toolong = 0;
            thisline[0] = '\0';
        }
        if (inblock == 1) {
            if (!WriteAll(NewAutoexec, content, CONTENT_SIZE)) return WriteFailed(OldAutoexec, NewAutoexec);
            inblock = 2;
        }
        if (dos::eof(OldAutoexec) == 1) break;
    }
    // A file typed by hand often lacks its last line end: an end marker
    // there still closes the block, and goes back with its line end.
    if (inblock == 2 && !toolong && SameText(thisline, linpos, EndMarker, TextLength(EndMarker) - 1)) {
        inblock = 0;
        (*blocks)++;
        if (!WriteAll(NewAutoexec, EndMarker, TextLength(EndMarker))) return WriteFailed(OldAutoexec, NewAutoexec);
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
    char thisline[LINE_SIZE];
    int linpos = 0;
    int toolong = 0;
    int32_t at = 0;
    int32_t linestart = 0;
    int32_t contentat = -1;  // in a block: where its content starts
    int count = 0;
    int inform = 1;
    int got = 0;
    char previous = 0;
    char autochar = 0;
    while (inform && (got = dos::read(Autoexec, &autochar, 1)) == 1) {
        if (autochar == CTRL_Z || (previous == CR) != (autochar == LF)) inform = 0;
        previous = autochar;
        at++;
        if (linpos < LINE_SIZE - 1)
            thisline[linpos++] = autochar;
        else
            toolong = 1;
        if (autochar != LF) continue;
        // The line without its CR LF, as the line filter sees it.
        int length = linpos - 2;
        if (!toolong && SameText(thisline, length, StartMarker, TextLength(StartMarker) - 1)) {
            // A start marker inside a block gets a content of its own in a rebuild.
            if (contentat >= 0 || count == MAX_BLOCKS) inform = 0;
            contentat = at;
        } else if (!toolong && contentat >= 0 && SameText(thisline, length, EndMarker, TextLength(EndMarker) - 1)) {
            if (linestart - contentat != STORED_SIZE) inform = 0;
            if (inform) offsets[count++] = contentat;
            contentat = -1;
        }
        linpos = 0;
        toolong = 0;
        linestart = at;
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
        if (dos::lseek(Autoexec, offsets[i]) != offsets[i] || !WriteAll(Autoexec, stored, STORED_SIZE)) {
            FileMsg(BootFile);
            dos::close(Autoexec);
            return 1;
        }
    if (dos::close(Autoexec) != 0) return FileMsg(BootFile);
    return 0;
}

// The rename failed after the old boot file went: the rebuilt copy is
// written in its place instead, or failing that the text it had.
int PutBack() {
    FileMsg(BootFile);
    if (CopyFile(NewFile, BootFile) == 0) {
        dos::remove(NewFile);
        dos::printf("\n\n%s has been written again from %s.", "A:\\AUTOEXEC.BAT", "A:\\AUTOEXEC.$$$");
        return 0;
    }
    CopyFile(BackFile, BootFile);
    return 1;
}

// The backup must be whole before the boot file is touched: a rebuild from a
// missing or cut-off backup would replace the boot file with less text. A
// file in the rebuilt form has its block rewritten in place; any other is
// rebuilt whole under another name and only then put in the boot file's
// place (its one gap without a boot file is that rename's). A file with no
// complete block is left as it is. Gives 0, 1 for a failure (reported), 2
// for no complete block (not reported).
int RewriteBlock(const char* content) {
    int blocks = 0;
    int32_t offsets[MAX_BLOCKS];
    if (CopyFile(BootFile, BackFile) != 0) return 1;
    int inplace = BlocksInPlace(offsets);
    if (inplace > 0) return RewriteInPlace(offsets, inplace, content);
    int OldAutoexec = dos::open(BackFile, dos::MODE_TEXT);
    if (OldAutoexec < 0) return FileMsg("A:\\AUTOEXEC.BAK");
    int NewAutoexec = dos::creat(NewFile, dos::MODE_TEXT);
    if (NewAutoexec < 0) {
        FileMsg(BootFile);
        dos::close(OldAutoexec);
        return 1;
    }
    int result = Rebuild(OldAutoexec, NewAutoexec, content, &blocks);
    if (result == 0 && blocks == 0) result = 2;
    if (result != 0) {
        dos::remove(NewFile);
        return result;
    }
    dos::remove(BootFile);
    if (dos::rename(NewFile, BootFile) != 0) return PutBack();
    return 0;
}

int Finished(int result) {
    if (result == 2) dos::printf("\n\nNo Centurio block in %s", "A:\\AUTOEXEC.BAT");
    return result == 0 ? 0 : 1;
}

}  // namespace

int CopyFile(const char* FromFile, const char* ToFile) {
    int from = dos::open(FromFile, dos::MODE_TEXT);
    if (from < 0) return FileMsg(FromFile);
    int to = dos::creat(ToFile, dos::MODE_TEXT);
    if (to < 0) {
        FileMsg(ToFile);
        dos::close(from);
        return 1;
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
            return 0;
        }
    }
    dos::close(from);
    dos::close(to);
    return 1;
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
    char thisline[LINE_SIZE];
    int linpos = 0;
    int since = 0;  // lines since a start marker, 0 when none
    int armed = 0;
    char autochar = 0;
    while (!armed && dos::read(Autoexec, &autochar, 1) == 1) {
        if (linpos < LINE_SIZE - 1) thisline[linpos] = autochar;
        linpos++;
        if (autochar != LF) continue;
        int fits = linpos < LINE_SIZE;
        // The continuing content's second line: "ECHO Continuing Centurio...".
        if (since == 2 && fits && SameText(thisline, linpos, ContinueText + 10, 28)) armed = 1;
        if (fits && SameLine(thisline, linpos, StartMarker))
            since = 1;
        else if (since != 0)
            since++;
        linpos = 0;
    }
    dos::close(Autoexec);
    return armed;
}
