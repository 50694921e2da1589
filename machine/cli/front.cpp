// SPDX-License-Identifier: MIT
#include "cli/front.h"

#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "display/terminal.h"
#include "pc/pc_clocks.h"
#include "text/date_time.h"

namespace machine::cli {
namespace {

using namespace std::chrono;

// A VGA text screen blinks at about 1.9 Hz.
constexpr milliseconds kBlinkHalfPeriod{267};
// Tested before keys go to the PC, so this code asks for a stop and the emulated program does not
// receive it.
constexpr std::uint8_t kCtrlC = 3;

// Written by the signal handler and by tick, hence a type a handler may store to. Nothing resets
// it: once set, a stop stays asked for.
volatile std::sig_atomic_t stop_requested = 0;

// Only sets the flag, since a handler must not throw or touch the terminal; tick turns it into
// Interrupted on the normal path.
extern "C" void request_stop(int) { stop_requested = 1; }

class TerminalFront final : public Front {
public:
    TerminalFront(Machine& m, display::TerminalView view, StatusLine status, KeyTyped typed, bool keys_to_pc)
        : m_(m),
          view_(std::move(view)),
          status_(std::move(status)),
          typed_(std::move(typed)),
          keys_to_pc_(keys_to_pc) {}

    // The flag is tested first, so a Ctrl-C read as a key below takes effect at the next call,
    // after this one has finished drawing.
    void tick() override {
        if (stop_requested) throw Interrupted{};
        if (auto key = view_.poll_key(milliseconds(15))) {
            // Ctrl-C stops the run even when keys_to_pc_ is false. For other keys, typed_ is
            // called only if key_push returned true and a callback was given.
            if (key->code == kCtrlC)
                stop_requested = 1;
            else if (keys_to_pc_ && key_push(m_.keyboard, *key) && typed_)
                typed_(*key);
        }
        // Whole half periods are counted and the even ones show: 300 ms gives 1, hidden, and 600
        // ms gives 2, visible.
        bool visible =
            (duration_cast<milliseconds>(steady_clock::now().time_since_epoch()) / kBlinkHalfPeriod) % 2 == 0;
        // Read before drawing: if the counter moves during the draw, it differs from the value
        // saved in drawn_ and the next tick draws again.
        std::uint32_t generation = m_.video.generation.load(std::memory_order_relaxed);
        display::StatusFields status = status_ ? status_() : display::StatusFields{};
        if (generation != drawn_ || visible != blink_visible_ || status != status_drawn_) {
            view_.draw(m_.video, visible, status);
            drawn_ = generation;
            blink_visible_ = visible;
            status_drawn_ = status;
        }
    }

    void finish() override {
        // The closing screen stays until the person presses a key.
        for (;;) {
            bool visible =
                (duration_cast<milliseconds>(steady_clock::now().time_since_epoch()) / kBlinkHalfPeriod) % 2 == 0;
            view_.draw(m_.video, visible, status_ ? status_() : display::StatusFields{},
                       "The program has ended: press any key to power the PC off.");
            // A stop ends the wait here by returning, not by throwing Interrupted as tick does.
            if (stop_requested || view_.poll_key(milliseconds(50))) return;
        }
    }

private:
    // Held by reference, so the machine must outlive the front.
    Machine& m_;
    display::TerminalView view_;
    StatusLine status_;
    KeyTyped typed_;
    bool keys_to_pc_ = true;
    // Starts at the largest value, so the first tick draws as long as the counter holds any other.
    std::uint32_t drawn_ = ~0u;
    bool blink_visible_ = true;
    display::StatusFields status_drawn_;
};

}  // namespace

bool interrupted() { return stop_requested != 0; }

display::StatusFields status_line(const Machine& m, const std::string& profile, int boots) {
    MachineTime t = now(m.clock);
    PcClocksText clocks = pc_clocks(m);
    char time[48];
    std::snprintf(time, sizeof time, "machine time %.1f s", duration<double>(t).count());
    return {{std::string("true ").append(date_time_text(true_now(m), 0)), 0},
            {std::move(clocks.dos), 1},
            {std::move(clocks.rtc), 2},
            {profile, 3},
            {std::string("boot ").append(std::to_string(boots)), 4},
            {time, 5}};
}

std::optional<std::string> unusable_terminal() {
    // Null is tested before the first character is read; a TERM set to nothing counts as unset.
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return "TERM is not set: no terminal type to show the PC's screen with";
    if (std::string_view(term) == "dumb")
        return "the terminal 'dumb' (TERM=dumb) cannot show the PC's screen; use a terminal that can, or give --keys";
    if (!display::terminal_known(term))
        return std::string("unknown terminal '") + term + "' (TERM=" + term +
               "): no description of it to drive it with";
    return std::nullopt;
}

std::unique_ptr<Front> open_front(Machine& m, std::string* error, StatusLine status, KeyTyped typed, bool keys_to_pc) {
    auto view = display::TerminalView::open(error);
    if (!view) return nullptr;
    // Registered only once the view is open. It covers a std::exit, which does not run the
    // destructors of local objects.
    std::atexit([] { display::TerminalView::restore(); });
    struct sigaction action {};
    // The action starts zeroed, so SA_RESTART is off and a signal can break off a blocking system
    // call instead of having it resumed.
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
    return std::make_unique<TerminalFront>(m, std::move(*view), std::move(status), std::move(typed), keys_to_pc);
}

}  // namespace machine::cli
