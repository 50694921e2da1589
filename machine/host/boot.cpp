/*
 * Puts a machine into a profile's power-on state and runs its boots with a caller's launcher in
 * the place of the program loader. The launcher is wrapped in an adapter that is lent to the
 * machine only while the boots last.
 */
#include "host/boot.h"

namespace machine {
namespace {

class LauncherLoader final : public ProgramLoader {
public:
    explicit LauncherLoader(const Launcher& launch) : launch_(launch) {}
    // A launcher reports how its program ended; the machine keeps it as a halt.
    ProgramRun run(DosMachine& m, const std::vector<std::string>& args) override {
        ProgramRun run = launch_(static_cast<Machine&>(m), args);
        // A halt already in the machine wins; the launcher's report fills in only when there is
        // none.
        if (m.halt == Halt::none && run.end == RunEnd::restart) m.halt = Halt::restart;
        if (m.halt == Halt::none && run.end == RunEnd::keys_exhausted) m.halt = Halt::keys_exhausted;
        return run;
    }

private:
    // Only a reference, so the launcher must outlive the loader.
    const Launcher& launch_;
};

}  // namespace

void power_on(Machine& m, const Profile& p, TrueTime start, Speed speed) {
    m.clock = make_clock(speed);
    m.power_on = start;
    m.halt = Halt::none;
    // Assigns just the configuration base; the other BIOS fields keep their values.
    static_cast<BiosConfig&>(m.bios) = p.bios;
    m.bios.boot_video_mode = p.display == Display::mono ? 7 : p.display == Display::cga40 ? 1 : 3;
    m.video.adapter = p.display == Display::mono ? Adapter::mono : Adapter::colour;
    static_cast<BoardConfig&>(m) = p.board;
    bios_install_rom(m);
    // The chip is cleared first, since doing it later would wipe the configuration.
    m.rtc = Rtc{};
    static_cast<RtcConfig&>(m.rtc) = p.chip;
    m.rtc.century_register = p.bios.century_register;
    if (p.chip.kind != ChipKind::none) rtc_power_on(m.rtc, start, p.bios.century_register, now(m.clock));
    m.dos = DosClock{};
    m.dos.rules = p.dos;
    static_cast<DosConfig&>(m) = p.dos_setup;
}

void post(Machine& m) { boot_to_dos(m); }

Session run_boots(Machine& m, const Launcher& launch, int max_boots) {
    LauncherLoader loader(launch);
    ProgramLoader* before = m.loader;
    m.loader = &loader;
    Session session = boot_until_done(m, max_boots);
    // The loader is local, so the machine must not keep pointing at it.
    m.loader = before;
    return session;
}

}  // namespace machine
