// SPDX-License-Identifier: MIT
// YEARSHFT.EXE: lets the test run on a PC whose clock is past 1999. Run
// from the boot file before the Centurio block ("BEFORE"), it moves such a
// date back by whole cycles of years and keeps how many in YEARSHFT.DAT;
// run after the block ("AFTER"), once the test is over, it moves the date
// forward by as many, so the PC ends on its real date with the test's own
// time counted. CENTRIO itself still refuses a date past 1999.
#include <cstdint>

#include "files/bootblock.h"
#include "files/oldtime.h"
#include "paths.h"
#include "platform/dos.h"
#include "realtime.h"
#include "yearshift/years.h"

int YearShiftMain(int argc, char* args[]);

namespace {

const char BOOT_FILE[] = "a:\\autoexec.bat";

struct Shift_Paths {
    char shiftfile[PATH_SIZE];
    char newfile[PATH_SIZE];
    char logfile[PATH_SIZE];
    char timefile[PATH_SIZE];
};

// workdir followed by name; just the name when that does not fit.
void Beside(const char* workdir, const char* name, char* path) {
    int length = 0;
    while (workdir[length] != '\0') length++;
    int namelength = 0;
    while (name[namelength] != '\0') namelength++;
    if (length + namelength + 1 > PATH_SIZE) length = 0;
    for (int i = 0; i < length; i++) path[i] = workdir[i];
    for (int i = 0; i <= namelength; i++) path[length + i] = name[i];
}

int SameText(const char* a, const char* b, int length) {
    for (int i = 0; i < length; i++)
        if (a[i] != b[i]) return 0;
    return 1;
}

// 1 when the boot file's first Centurio block holds its starting content,
// so no first part has armed it for a second.
int BlockStarting() {
    static const char marker[] = BOOT_START_MARKER;
    static const char content[] = BOOT_START_TEXT;
    const int markerlength = static_cast<int>(sizeof marker) - 1;
    int BootFile = dos::open(BOOT_FILE, dos::MODE_TEXT);
    if (BootFile < 0) return 0;
    char line[sizeof marker];
    int length = 0;
    int matched = -1;  // characters of the content matched after the marker
    int starting = 0;
    char c;
    while (dos::read(BootFile, &c, 1) == 1) {
        if (matched >= 0) {
            if (c != content[matched]) break;
            if (content[++matched] == '\0') {
                starting = 1;
                break;
            }
            continue;
        }
        if (length < markerlength) line[length] = c;
        length++;
        if (c == '\n') {
            if (length == markerlength && SameText(line, marker, length)) matched = 0;
            length = 0;
        }
    }
    dos::close(BootFile);
    return starting;
}

// 1 while a test is under way: its block armed, or a saved time on the
// disk that CENTRIO would put back as an unfinished test's.
int TestUnderWay(const Shift_Paths& p) {
    if (!BlockStarting()) return 1;
    char leapfile[PATH_SIZE];
    BuildLeapfile(p.timefile, leapfile);
    const char* saved[2] = {p.timefile, leapfile};
    for (int i = 0; i < 2; i++) {
        int32_t count;
        if (ReadOldTime(saved[i], &count) == 0 && UnfinishedTest(count)) return 1;
    }
    return 0;
}

enum { SHIFT_NONE = 0, SHIFT_READ = 1, SHIFT_DAMAGED = 2, SHIFT_UNREADABLE = 3 };

int LoadShift(const char* shiftfile, Year_Shift* shift) {
    int ShiftFile = dos::open(shiftfile, dos::MODE_BINARY);
    if (ShiftFile < 0) return SHIFT_NONE;
    // One byte more than a record holds shows a longer file.
    char bytes[SHIFT_LINE_SIZE + 1];
    int got = 0;
    int n = 1;
    while (got < static_cast<int>(sizeof bytes) && n > 0) {
        n = dos::read(ShiftFile, bytes + got, sizeof bytes - got);
        if (n > 0) got += n;
    }
    dos::close(ShiftFile);
    if (n < 0) return SHIFT_UNREADABLE;
    return ParseShiftLine(bytes, got, shift) == 0 ? SHIFT_READ : SHIFT_DAMAGED;
}

// Whole or not at all: the record goes in under another name and is
// renamed into place once it is written and closed.
int StoreShift(const Shift_Paths& p, const Year_Shift& shift) {
    char line[SHIFT_LINE_SIZE];
    int length = BuildShiftLine(line, shift);
    dos::remove(p.newfile);
    int NewFile = dos::creat(p.newfile, dos::MODE_BINARY);
    if (NewFile < 0) return -1;
    int written = dos::write(NewFile, line, length);
    int closed = dos::close(NewFile);
    if (written == length && closed == 0) {
        // DOS renames onto no file that is there.
        dos::remove(p.shiftfile);
        if (dos::rename(p.newfile, p.shiftfile) == 0) return 0;
    }
    dos::remove(p.newfile);
    return -1;
}

int32_t LogLength(const char* logfile) {
    int Log = dos::open(logfile, dos::MODE_BINARY);
    if (Log < 0) return 0;
    int32_t length = dos::filelength(Log);
    dos::close(Log);
    return length < 0 ? 0 : length;
}

// Each log line starts with the date the test put back, the moved one: the
// years go back into every line appended since the date was moved, in place.
// A line already past 1999 was mended by a run that was cut short.
void MendLog(const char* logfile, const Year_Shift& shift) {
    int Log = dos::open(logfile, dos::MODE_BINARY | dos::MODE_UPDATE);
    if (Log < 0) return;
    int32_t length = dos::filelength(Log);
    int32_t at = shift.logat;
    char piece[64];
    while (at < length) {
        if (dos::lseek(Log, at) != at) break;
        int n = dos::read(Log, piece, sizeof piece);
        if (n < 5) break;
        int year = 0;
        int digits = 1;
        for (int i = 0; i < 4; i++) {
            if (piece[i] < '0' || piece[i] > '9') digits = 0;
            year = year * 10 + (piece[i] - '0');
        }
        if (digits && piece[4] == '-' && year >= 1980 && year <= 1999) {
            year += shift.years;
            char real[4];
            for (int i = 3; i >= 0; i--, year /= 10) real[i] = static_cast<char>('0' + year % 10);
            if (dos::lseek(Log, at) != at || dos::write(Log, real, 4) != 4) break;
        }
        // On to the next line's start.
        int32_t from = at;
        at = -1;
        while (at < 0) {
            for (int i = 0; i < n && at < 0; i++)
                if (piece[i] == '\n') at = from + i + 1;
            if (at >= 0) break;
            from += n;
            if (dos::lseek(Log, from) != from) break;
            n = dos::read(Log, piece, sizeof piece);
            if (n <= 0) break;
        }
        if (at < 0) break;
    }
    dos::close(Log);
}

// Moves the DOS date by years, the time of day kept (DOS sets the chip
// with it); 0 when DOS holds the new date, which goes in *moved.
int MoveYears(int years, struct dos::date* moved, struct dos::time* at) {
    struct dos::date d;
    struct dos::time t;
    ReadClock(&d, &t);
    // A midnight between the reading and the set would lose the day.
    if (t.ti_hour == 23 && t.ti_min == 59 && t.ti_sec >= 58) {
        dos::sleep(3);
        ReadClock(&d, &t);
    }
    d.da_year = static_cast<int16_t>(d.da_year + years);
    dos::setdate(&d);
    struct dos::date held;
    dos::getdate(&held);
    *moved = d;
    *at = t;
    return held.da_year == d.da_year && held.da_mon == d.da_mon && held.da_day == d.da_day ? 0 : -1;
}

void SayDate(const char* before, struct dos::date d, const char* after) {
    dos::printf("%s%04d-%02d-%02d%s", before, d.da_year, d.da_mon, d.da_day, after);
}

int Before(const Shift_Paths& p) {
    struct dos::date d;
    struct dos::time t;
    ReadClock(&d, &t);
    if (d.da_year < 2000) return 0;
    int years = ShiftYears(d.da_year);
    if (years == 0) {
        SayDate("The date is ", d, ", past 2099: set a date before 2000 with DATE to run the test.\n");
        return 1;
    }
    struct dos::date moved;
    if (TestUnderWay(p)) {
        // The test's clock never goes past 2000: one that does was put right
        // to the real time while the test stood, and goes back as the test's
        // own saved time went, so the test finds the real time and keeps it.
        Year_Shift kept;
        if (d.da_year > 2000 && LoadShift(p.shiftfile, &kept) == SHIFT_READ && kept.years == years) {
            uint8_t centuryreg = ChipCenturyRegister();
            if (MoveYears(-years, &moved, &t) == 0) SettleChip(centuryreg);
        }
        return 0;
    }
    Year_Shift shift = {static_cast<int16_t>(years), LogLength(p.logfile)};
    if (StoreShift(p, shift) != 0) {
        dos::perror(p.shiftfile);
        SayDate("The date stays ", d, ", past 1999, so the test cannot run.\n");
        return 1;
    }
    // A BIOS that keeps the century apart leaves the chip's own on 20: the
    // test would find the chip a century off DOS and refuse.
    uint8_t centuryreg = ChipCenturyRegister();
    if (MoveYears(-years, &moved, &t) != 0) {
        dos::remove(p.shiftfile);
        SayDate("DOS would not take the date ", moved, ", so the test cannot run.\n");
        return 1;
    }
    SettleChip(centuryreg);
    d = moved;
    d.da_year = static_cast<int16_t>(d.da_year + years);
    SayDate("The date is ", d, ", past 1999: ");
    SayDate("for the test it is moved back to ", moved, "");
    dos::printf(" (%d years),\nand forward again when the test is over.\n", years);
    return 0;
}

int After(const Shift_Paths& p) {
    Year_Shift shift;
    switch (LoadShift(p.shiftfile, &shift)) {
    case SHIFT_NONE:
        return 0;
    case SHIFT_UNREADABLE:
        dos::perror(p.shiftfile);
        dos::printf("The date stays moved back: boot from this floppy again to put it right.\n");
        return 1;
    case SHIFT_DAMAGED:
        dos::remove(p.shiftfile);
        dos::printf("%s is damaged, so how far the date was moved back is lost:\nplease set the date with DATE.\n",
                    p.shiftfile);
        return 1;
    default:
        break;
    }
    if (TestUnderWay(p)) {
        dos::printf(
            "The test is not over, so the date stays %d years back:\nboot from this floppy again to finish it.\n",
            shift.years);
        return 0;
    }
    MendLog(p.logfile, shift);
    // Found while the chip still goes with DOS's moved date.
    uint8_t centuryreg = ChipCenturyRegister();
    struct dos::date moved;
    struct dos::time t;
    int held = MoveYears(shift.years, &moved, &t);
    dos::remove(p.shiftfile);
    if (held != 0) {
        SayDate("DOS would not take the date ", moved, ": please set it with DATE.\n");
        return 1;
    }
    int how = SettleChip(centuryreg);
    // The test's last screen leaves the cursor where its text ended.
    dos::printf("\nThe date is back in %d: ", moved.da_year);
    SayDate("", moved, "");
    dos::printf(" %02d:%02d:%02d.\n", t.ti_hour, t.ti_min, t.ti_sec);
    TellRestore(how, 0);
    if (how != 0) dos::printf("\n");
    return 0;
}

int IsWord(const char* given, const char* word) {
    int i = 0;
    for (; word[i] != '\0'; i++) {
        char c = given[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return 0;
    }
    return given[i] == '\0';
}

}  // namespace

int YearShiftMain(int argc, char* args[]) {
    char workdir[PATH_SIZE];
    Shift_Paths p;
    dos::own_interruptions();
    BuildWorkdir(args[0], workdir);
    Beside(workdir, "YEARSHFT.DAT", p.shiftfile);
    Beside(workdir, "YEARSHFT.NEW", p.newfile);
    Beside(workdir, "CENTURIO.LOG", p.logfile);
    BuildTimefile(workdir, p.timefile);
    if (argc == 2 && IsWord(args[1], "BEFORE")) return Before(p);
    if (argc == 2 && IsWord(args[1], "AFTER")) return After(p);
    dos::printf("YEARSHFT BEFORE | AFTER: moves a date past 1999 back for the test, and forward again.\n");
    return 1;
}
