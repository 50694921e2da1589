// SPDX-License-Identifier: MIT
#include "tmux_session.h"

#include <random>
#include <thread>

#include "run_pc.h"

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono;

Tmux::Tmux(int columns, int rows, const std::string& command) {
    std::random_device rd;
    // Two random numbers name the directory, so that sessions running in parallel each get a
    // socket of their own.
    dir_ = fs::temp_directory_path() / ("centurio-tmux-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    // The sleep holds the window open for ten minutes once the command ends; without it the window
    // would close and take the status line with it.
    const std::string script = command + "; echo \"exit status $?\"; sleep 600";
    started_ = shell(tmux() + " new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
                     quote(script))
                   .status == 0;
}

Tmux::~Tmux() {
    // The server may be gone already with its last window.
    shell(tmux() + " kill-server");
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string Tmux::screen() const { return shell(tmux() + " capture-pane -p").out; }

std::string Tmux::screen_with_attributes() const { return shell(tmux() + " capture-pane -p -e").out; }

bool Tmux::keys(const std::string& key) const { return shell(tmux() + " send-keys " + key).status == 0; }

bool Tmux::resize(int columns, int rows) const {
    return shell(tmux() + " resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows)).status == 0;
}

// Polls the screen every 100 ms; a limit of zero returns false without looking once.
bool Tmux::shows(const std::string& text, milliseconds limit) const {
    for (auto end = steady_clock::now() + limit; steady_clock::now() < end;
         std::this_thread::sleep_for(milliseconds(100)))
        if (screen().find(text) != std::string::npos) return true;
    return false;
}

// The socket path ties each call to this object's server, and the empty configuration keeps the
// user's tmux settings out.
std::string Tmux::tmux() const { return "tmux -f /dev/null -S " + quote((dir_ / "socket").string()); }

}  // namespace e2e
