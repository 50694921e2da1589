#include "files/bootfile.h"

#include <cstdint>

#include "centrio.h"
#include "platform/dos.h"

namespace {

const char BootFile[] = "a:\\autoexec.bat";
const char BackFile[] = "a:\\autoexec.bak";

const char StartMarker[] = "REM ----- Start of Centurio -----\n";
const char EndMarker[] = "REM ----- End of Centurio -----\n";

// Both contents are 48 characters, so swapping one for the other leaves every
// later line where the command interpreter expects it.
const char ContinueText[] = "@ECHO OFF\nECHO Continuing Centurio...\nCENTRIO ";
const char StartText[] = "@ECHO OFF\nECHO Starting Centurio...  \nCENTRIO  \n";
enum { CONTENT_SIZE = 48, LINE_SIZE = 255, LF = 10 };
static_assert(sizeof ContinueText - 1 + 2 == CONTENT_SIZE, "results byte and line feed complete it");
static_assert(sizeof StartText - 1 == CONTENT_SIZE, "same length as the continuing content");

int TextLength(const char* text) {
    int length = 0;
    while (text[length] != '\0') length++;
    return length;
}

int SameLine(const char* line, int length, const char* marker) {
    if (length != TextLength(marker)) return 0;
    for (int i = 0; i < length; i++)
        if (line[i] != marker[i]) return 0;
    return 1;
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
// in place of every block's old lines.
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
        if (got == 0) return Rebuilt(OldAutoexec, NewAutoexec);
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
            (*blocks)++;
        }
        if (dos::eof(OldAutoexec) == 1) return Rebuilt(OldAutoexec, NewAutoexec);
    }
}

// The backup must be whole before the boot file is touched: a rebuild from a
// missing or cut-off backup would replace the boot file with less text.
int RewriteBlock(const char* content, int removefirst, int* blocks) {
    if (CopyFile(BootFile, BackFile) != 0) return 1;
    int OldAutoexec = dos::open(BackFile, dos::MODE_TEXT);
    if (OldAutoexec < 0) return FileMsg("A:\\AUTOEXEC.BAK");
    if (removefirst) dos::remove(BootFile);
    int NewAutoexec = dos::creat(BootFile, dos::MODE_TEXT);
    if (NewAutoexec < 0) {
        FileMsg(BootFile);
        dos::close(OldAutoexec);
        return 1;
    }
    return Rebuild(OldAutoexec, NewAutoexec, content, blocks);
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
    int blocks = 0;
    if (RewriteBlock(content, 0, &blocks) != 0) return 1;
    // Without a block nothing would start the second part after the restart.
    if (blocks == 0) {
        dos::printf("\n\nNo Centurio block in %s", "A:\\AUTOEXEC.BAT");
        return 1;
    }
    return 0;
}

int ResetAuto() {
    int blocks = 0;
    return RewriteBlock(StartText, 1, &blocks);
}
