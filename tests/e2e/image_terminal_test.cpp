// SPDX-License-Identifier: MIT
// The floppy image booted in a terminal: the person's keys reach the
// floppy's DOS through the keyboard's interrupt, and the line under the
// PC's screen shows that DOS's clock as it rolls into 2000.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "run_pc.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using e2e::quote;
using e2e::Tmux;

TEST(ImageTerminal, TheStatusLineShowsTheFloppyDosClockRollingOver) {
    const fs::path dir = e2e::work_dir("image-terminal");
    const fs::path img = dir / "centurio.img";
    e2e::Ran made =
        e2e::shell("MTOOLS_SKIP_CHECK=1 bash " + quote(std::string(CENTURIO_SOURCE_DIR) + "/scripts/floppy.sh") +
                   " --force --binaries " + quote(CENTURIO_DOS_DIR) + " --out " + quote(img.string()));
    ASSERT_EQ(made.status, 0) << made.err;
    {
        Tmux pc(110, 30,
                quote(CENTURIO_PC) + " --image " + quote(img.string()) +
                    " --machine at-no-fix --set post-time=0.5 --start '1999-06-15 12:00:00'");
        ASSERT_TRUE(pc.started());
        ASSERT_TRUE(pc.shows("Press [Esc] to quit Centurio")) << pc.screen();
        EXPECT_TRUE(pc.shows("DOS 1999-06-15 12:00:")) << pc.screen();
        // The chip agrees with the DOS: the line leaves it out.
        EXPECT_EQ(pc.screen().find("RTC"), std::string::npos) << pc.screen();
        ASSERT_TRUE(pc.keys("Enter"));
        // The floppy's DOS rolls into 2000 by the BIOS's midnight flag; the plain chip reads 1900.
        ASSERT_TRUE(pc.shows("DOS 2000-01-01 00:00:0")) << pc.screen();
        EXPECT_TRUE(pc.shows("RTC 1900-01-01 00:00:0", seconds(3))) << pc.screen();
        // After the restart, the leap day as the floppy's DOS counts it.
        EXPECT_TRUE(pc.shows("DOS 2000-02-29 00:00:0")) << pc.screen();
        EXPECT_TRUE(pc.shows("boot 2", milliseconds(100))) << pc.screen();
        ASSERT_TRUE(pc.keys("C-c"));
        EXPECT_TRUE(pc.shows("exit status")) << pc.screen();
    }
    fs::remove_all(dir);
}

}  // namespace
