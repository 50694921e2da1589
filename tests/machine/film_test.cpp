// SPDX-License-Identifier: MIT
// The screen filmed where a person would see it stand, and the movie's
// time: machine time with long stands shortened and waits held to be read.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "display/gif_movie.h"
#include "pc/screen_film.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;
using machine::MachineTime;
using machine::display::Still;
using testing_support::TestMachine;

// The cell is written directly, so video_touched has to follow it: that call is what reports the
// change, and the tests below rely on the pair to put a new screen on film.
void draw(machine::Machine& m, char c) {
    m.video.cells[0].character = static_cast<std::uint8_t>(c);
    machine::video_touched(m.video);
}

// A screen kept only once it has stood 20 ms of machine time: one drawn over
// sooner is a flicker; a wait for a key keeps the screen at once.
TEST(Film, KeepsAScreenThatStandsAndNotAFlicker) {
    struct Case {
        MachineTime stands;
        bool kept;
    };
    // The first two cases lie 1 ms either side of the 20 ms threshold; 5 s shows that a screen
    // standing much longer is still kept just once.
    for (const Case& c : {Case{19ms, false}, Case{21ms, true}, Case{5s, true}}) {
        SCOPED_TRACE(c.stands.count());
        TestMachine tm;
        machine::Machine& m = tm.pc();
        m.film.stills = true;
        machine::film_start(m);
        machine::advance(m.clock, 1s);
        draw(m, 'A');
        machine::advance(m.clock, c.stands);
        draw(m, 'B');
        // B gets a full second, so it is kept in all three cases and only the fate of A varies.
        machine::advance(m.clock, 1s);
        machine::film_stop(m);
        std::vector<char> shown;
        for (const Still& s : m.film.kept) shown.push_back(static_cast<char>(s.cells[0].character));
        EXPECT_EQ(shown, c.kept ? std::vector<char>({'A', 'B'}) : std::vector<char>({'B'}));
        // A still carries the time its screen was drawn, not the time it had stood long enough.
        // With A dropped at 19 ms, the first still is B at 1.019 s.
        EXPECT_EQ(m.film.kept.front().at, c.kept ? 1s : 1s + c.stands);
    }

    TestMachine tm;
    machine::Machine& m = tm.pc();
    m.film.stills = true;
    machine::film_start(m);
    draw(m, 'W');
    machine::film_keep_now(m, "key wait", true);
    draw(m, 'X');
    machine::advance(m.clock, 1s);
    // Counted before film_stop, so X must have been kept by the clock's advance alone, while W was
    // kept with no time passing at all.
    ASSERT_EQ(m.film.kept.size(), 2u);
    EXPECT_TRUE(m.film.kept[0].waited);
    EXPECT_FALSE(m.film.kept[1].waited);
    machine::film_stop(m);
}

Still screen_at(MachineTime at, bool waited = false) {
    Still s;
    s.at = at;
    s.waited = waited;
    return s;
}

Still status_at(MachineTime at) {
    Still s = screen_at(at);
    s.status_only = true;
    return s;
}

TEST(Movie, MachineTimeShortenedAndWaitsHeld) {
    struct Case {
        const char* what;
        std::vector<Still> stills;
        MachineTime end;
        std::vector<int> delays;
    };
    // Delays are in hundredths of a second, one for each still. A gap is capped at 300, and a
    // waited still or the last one is held for at least 200. A run of status-only stills shares
    // the cap of the screen before it: with changes at 1 s and 2.5 s the delays are 100 and 150,
    // which leaves 50 for the third still although 7.5 s pass.
    const std::vector<Case> cases = {
        {"under the cap", {screen_at(0s), screen_at(2990ms)}, 3990ms, {299, 200}},
        {"over the cap", {screen_at(0s), screen_at(3010ms)}, 4010ms, {300, 200}},
        {"a long wait", {screen_at(0s), screen_at(60s)}, 70s, {300, 300}},
        {"a key typed at once", {screen_at(0s, true), screen_at(0s)}, 1s, {200, 200}},
        {"a key typed later", {screen_at(0s, true), screen_at(2500ms)}, 3s, {250, 200}},
        {"the last under the hold", {screen_at(0s), screen_at(1s)}, 1500ms, {100, 200}},
        {"the status line moving on",
         {screen_at(0s), status_at(1s), status_at(2500ms), screen_at(10s)},
         11s,
         {100, 150, 50, 200}},
        {"the status line's last hundredth", {screen_at(0s), status_at(2985ms), screen_at(10s)}, 11s, {300, 0, 200}},
        {"the status line past the cap",
         {screen_at(0s), status_at(1s), status_at(3500ms), screen_at(10s)},
         11s,
         {100, 200, 0, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(machine::display::movie_delays(c.stills, c.end), c.delays);
    }
}

}  // namespace
