// The first part: the year-end rollover test, up to the restart.
#include <cstdint>

#include "centrio.h"
#include "files/bootfile.h"
#include "files/oldtime.h"
#include "platform/dos.h"
#include "probe/cmosdate.h"
#include "screens/screens.h"

// The time of day since the set counts the seconds passed; still before
// midnight, less than a second has.
void RestoreClock(int32_t seqtime) {
    struct dos::time curtime;
    dos::gettime(&curtime);
    int32_t passed = SecsPastMidnight(curtime);
    if (curtime.ti_hour == 23 && curtime.ti_min == 59) passed = 0;
    int32_t realtime = seqtime + passed;
    dos::stime(&realtime);
}

// 946684800: 1 January 2000. The clock reads the real time when it is
// past the saved time and still before 2000, as it never is after a set.
static int RealClock(int32_t seqtime) {
    int32_t now = dos::time(nullptr);
    return now >= seqtime && now < 946684800;
}

void TestMoment(struct dos::date* d, struct dos::time* t, int16_t year, int8_t month, int8_t day) {
    d->da_year = year;
    d->da_mon = month;
    d->da_day = day;
    t->ti_hour = 23;
    t->ti_min = 59;
    t->ti_sec = 59;
    t->ti_hund = 90;
}

void Reset() {
    dos::execl("reset.com", "reset.com", nullptr);
    dos::perror("exec error");
}

void RunFirstPart(const char* timefile, char* truecell, char* falsecell) {
    int cont;
    int OldTime;
    struct dos::time origtime;
    struct dos::date origdate;
    char Cent1 = 0;
    char Cent2 = 0;
    struct dos::date newdate;
    struct dos::time newtime;
    int32_t curseqtime;
    char leapfile[PATH_SIZE];

    dos::printf("\n\nStarting Centurio...\n");
    cont = Screen1();
    if (cont == 1) return;

    // A whole saved time and a clock not on the real time: a test that did
    // not finish. Its second part puts the clock back if one is still to
    // run; if none is, only this part can.
    BuildLeapfile(timefile, leapfile);
    if (ReadOldTime(timefile, &curseqtime) == 0 && !RealClock(curseqtime)) {
        if (BlockArmed()) {
            dos::printf("\n\nThe test is part-way through: its second part puts the time back.");
            return;
        }
        const char* savedfile = SavedTimeFile(timefile, leapfile);
        if (ReadOldTime(savedfile, &curseqtime) != 0) {
            cont = FileMsg(savedfile);
            return;
        }
        RestoreClock(curseqtime);
        dos::remove(leapfile);
        dos::remove(timefile);
        dos::printf("\n\nYour date and time, saved by a test that did not finish, have been re-instated. Please check them.");
        return;
    }

    OldTime = CreateOldTime(timefile);
    if (OldTime == -1) {
        cont = FileMsg(timefile);
        ResetAuto();
        return;
    }
    // Never the time of some earlier test.
    dos::remove(leapfile);

    // Close to midnight the date could change under the test: wait it out.
    dos::gettime(&origtime);
    if (origtime.ti_hour == 23 && origtime.ti_min == 59 && origtime.ti_sec >= 55) {
        do dos::gettime(&origtime);
        while (origtime.ti_hour != 0);
    }

    dos::getdate(&origdate);
    if (origdate.da_year > 1999) {
        Screen7();
        cont = 1;
        return;
    }

    CMOS = GetCMOSDate(19, &Cent1, &Cent2, 1);
    results.CentAt32 = Cent1 & 1;
    results.CentAt37 = Cent2 & 1;
    if (CMOS.year != origdate.da_year) {
        Screen4();
        cont = 1;
        return;
    }

    TestMoment(&newdate, &newtime, 1999, 12, 31);
    curseqtime = dos::time(nullptr);
    // On the disk before the clock changes: whatever stops the test after
    // the set, even the power going, leaves the time to put back.
    if (WriteOldTime(OldTime, curseqtime) != 0) {
        cont = FileMsg(timefile);
        return;
    }
    dos::settime(&newtime);
    dos::setdate(&newdate);

    dos::printf("\n\nWaiting for system date to pass into year 2000...");
    dos::sleep(3);

    dos::getdate(&newdate);
    if (newdate.da_year != 2000) results.BIOSAccept = 1;

    if (results.CentAt32 == 1)
        CMOS = GetCMOSDate(20, truecell, falsecell, 0);
    else
        CMOS = GetCMOSDate(20, falsecell, truecell, 0);
    if (!(CMOS.year == 2000 && CMOS.month == 1 && CMOS.day == 1)) results.CMOSRol = 1;

    cont = ArmAuto(results);
    if (cont == 1) {
        // Unarmed, no second part will come to restore the clock: do it now.
        RestoreClock(curseqtime);
        return;
    }

    dos::printf("\n\nResetting PC...");
    dos::sleep(3);
    Reset();
}
