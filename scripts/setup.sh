#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, on Debian, what is missing of one of four sets of packages.
#
# Usage: scripts/setup.sh [--run | --floppy | --web]
#   --run     building and running centurio-pc (scripts/run.sh)
#   --floppy  that, and the tools that write the floppy image (scripts/floppy.sh)
#   --web     building the web page's PC and serving it (scripts/web.sh)
#   (none)    everything: the tests, the emulators they run, the benchmarks
set -euo pipefail
run=(cmake g++ make pkg-config libpng-dev zlib1g-dev libncurses-dev nlohmann-json3-dev
     # The font of the screen snapshots' pictures.
     console-data
     # The movie of a run (--movie), an animated GIF.
     libgif-dev
     # CENTRIO.EXE and RESET.COM, which centurio-pc carries: 16-bit code from the system g++.
     g++-multilib
     # The emulated 386 that runs the real program in centurio-pc.
     libunicorn-dev
     # centurio-pc(1), made from its --help for cmake --install.
     help2man)
floppy=(mtools)
# The PC compiled to WebAssembly (web/); its fresh disk's DOS files come
# from the system g++ as centurio-pc's do, its screen from the console font.
web=(emscripten cmake make g++-multilib nlohmann-json3-dev console-data python3)
tests=(libgtest-dev libgmock-dev
       # The terminal tests drive centurio-pc's screen through a terminal multiplexer.
       tmux
       # The DOS program in its emulator, under a faked clock.
       dosbox faketime
       # The test floppy booted with its own DOS on real emulators (scripts/boot.sh).
       qemu-system-x86 bochs bochsbios vgabios
       # DOSBox's null-modem COM1: the floppy's DOS's console and keyboard there.
       socat
       # v86 and DOSBox-X run in Node (emulators/, from npm by its lock file);
       # v86 boots with Debian's SeaBIOS and VGA BIOS.
       nodejs npm seabios
       # QEMU stopped at each key wait while the key is typed (scripts/qemu_keys.py).
       gdb
       # The C++ sources' layout checked (.clang-format).
       clang-format
       # The image sweep (scripts/image_sweep.sh) checks the floppy image after each cut.
       dosfstools
       # The man page rendered as a reader sees it.
       man-db
       # Benchmarks: the library and whole runs timed.
       libbenchmark-dev hyperfine
       # The web page's PC, and the browser its test drives headless (web/, its
       # driver from npm by its lock file).
       emscripten chromium)
case "${1-}" in
  --run) packages=("${run[@]}") ;;
  --floppy) packages=("${run[@]}" "${floppy[@]}") ;;
  --web) packages=("${web[@]}") ;;
  "") packages=("${run[@]}" "${floppy[@]}" "${web[@]}" "${tests[@]}") ;;
  *) echo "usage: $0 [--run | --floppy | --web]" >&2; exit 64 ;;
esac
missing=()
for p in "${packages[@]}"; do
  # A Node from elsewhere (one that brings its own npm) conflicts with
  # Debian's npm: the commands are what the emulators need.
  case "$p" in
    nodejs) command -v node > /dev/null && continue ;;
    npm) command -v npm > /dev/null && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y "${missing[@]}"
fi
if [ -z "${1-}" ]; then
  # The emulators from npm, the versions the lock file pins.
  (cd "$(dirname "$0")/../emulators" && npm ci --no-audit --no-fund --loglevel=error)
  # The browser's driver alone: it downloads no browser, the test uses Debian's.
  (cd "$(dirname "$0")/../web" && npm ci --no-audit --no-fund --loglevel=error)
fi
