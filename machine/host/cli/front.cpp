/*
 * Joins the terminal to the machine: each tick passes on at most one key and redraws only when the
 * video generation or the blink phase has changed. Ctrl-C and the signals set one shared flag,
 * which tick turns into an Interrupted exception and finish into a return.
 */
#include "host/cli/front.h"

#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "host/display/terminal.h"

namespace machine::cli {
namespace {

using namespace std::chrono;

// A VGA text screen blinks at about 1.9 Hz.
constexpr milliseconds kBlinkHalfPeriod{267};
constexpr std::uint8_t kCtrlC = 3;

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void request_stop(int) { stop_requested = 1; }

class TerminalFront final : public Front {
public:
    TerminalFront(Machine& m, display::TerminalView view) : m_(m), view_(std::move(view)) {}

    void tick() override {
        if (stop_requested) throw Interrupted{};
        if (auto key = view_.poll_key(milliseconds(15))) {
            // Ctrl-C never reaches the PC's keyboard; the next tick throws.
            if (key->code == kCtrlC) stop_requested = 1;
            else key_push(m_.keyboard, *key);
        }
        // Even periods show, odd ones hide: 0 to 266 ms visible, 267 to 533 hidden.
        bool visible = (duration_cast<milliseconds>(steady_clock::now().time_since_epoch()) / kBlinkHalfPeriod) % 2 == 0;
        // Read before drawing, so a change made during the draw still differs at the next tick.
        std::uint32_t generation = m_.video.generation.load(std::memory_order_relaxed);
        if (generation != drawn_ || visible != blink_visible_) {
            view_.draw(m_.video, visible);
            drawn_ = generation;
            blink_visible_ = visible;
        }
    }

    void finish() override {
        // The closing screen stays until the person presses a key.
        drawn_ = ~m_.video.generation.load();
        for (;;) {
            bool visible = (duration_cast<milliseconds>(steady_clock::now().time_since_epoch()) / kBlinkHalfPeriod) % 2 == 0;
            view_.draw(m_.video, visible);
            if (stop_requested || view_.poll_key(milliseconds(50))) return;
        }
    }

private:
    Machine& m_;
    display::TerminalView view_;
    std::uint32_t drawn_ = ~0u;
    bool blink_visible_ = true;
};

}  // namespace

bool interrupted() { return stop_requested != 0; }

std::unique_ptr<Front> open_front(Machine& m, std::string* error) {
    auto view = display::TerminalView::open(error);
    if (!view) return nullptr;
    // Covers an exit that skips the view's destructor.
    std::atexit([] { display::TerminalView::restore(); });
    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    // The handler only sets the flag, so the program ends by normal unwinding.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
    return std::make_unique<TerminalFront>(m, std::move(*view));
}

}  // namespace machine::cli
