// SPDX-License-Identifier: MIT
// A terminal for centurio-pc: a tmux server of its own, so that tests in
// parallel never share one, with one window running a shell command.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace e2e {

class Tmux {
public:
    // The window stays after `command` with "exit status N" as its last
    // words, so that they can be read.
    Tmux(int columns, int rows, const std::string& command);
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    bool started() const { return started_; }
    std::string screen() const;
    // The screen with its attributes as escape sequences.
    std::string screen_with_attributes() const;
    // One key in tmux's names ("Enter", "C-c").
    bool keys(const std::string& key) const;
    bool resize(int columns, int rows) const;
    // Whether the screen shows `text` within `limit`.
    bool shows(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    std::string tmux() const;

    std::filesystem::path dir_;
    bool started_ = false;
};

}  // namespace e2e
