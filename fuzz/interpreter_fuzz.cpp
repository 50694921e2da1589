// SPDX-License-Identifier: MIT
// The command interpreter on any boot file: every line parsed (REM, ECHO,
// @, the program with its arguments, anything else a bad command), never a
// crash or a hang; each program it starts is CENTRIO with the line's words.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "check.h"
#include "dos/command.h"
#include "dos/dos_machine.h"
#include "dos/program.h"

namespace {

using namespace machine;

class Recorder final : public ProgramLoader {
public:
    std::string boot;
    ProgramRun run(DosMachine&, const std::vector<std::string>& args) override {
        CHECK(args.at(0) == "A:\\CENTRIO.EXE");
        for (std::size_t i = 1; i < args.size(); ++i) {
            CHECK(!args[i].empty());
            CHECK(args[i].find_first_of(" \t\r\n") == std::string::npos);
        }
        return {};
    }
};

std::filesystem::path floppy() {
    static std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("centurio-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        std::ofstream(d / "CENTRIO.EXE") << "MZ";
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    static DosMachine* m = new DosMachine{};
    static Recorder recorder;
    recorder.boot.assign(reinterpret_cast<const char*>(data), size);
    std::ofstream(floppy() / "AUTOEXEC.BAT", std::ios::binary | std::ios::trunc) << recorder.boot;
    m->halt = Halt::none;
    m->video.cells = Screen{};
    m->video.cursor_x = 0;
    m->video.cursor_y = 0;
    floppy_attach(m->floppy, floppy());
    m->loader = &recorder;
    Session session;
    run_boot_file(*m, session);
    CHECK(session.runs.size() <= size / 7 + 1);  // "CENTRIO" takes seven bytes
    return 0;
}
