#!/usr/bin/env bash
# Installs what building and testing need, on Debian, when it is missing.
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libpng-dev zlib1g-dev libncurses-dev
          nlohmann-json3-dev console-data libbenchmark-dev hyperfine
          # The terminal tests drive centurio-pc's screen through a terminal multiplexer.
          tmux
          # The DOS program: 16-bit code, its emulator run under a faked clock, its floppy image.
          g++-multilib dosbox faketime mtools
          # The test floppy booted with its own DOS on real emulators (scripts/boot.sh).
          qemu-system-x86 bochs bochsbios vgabios
          # QEMU stopped at each key wait while the key is typed (scripts/qemu_keys.py).
          gdb
          # The emulated 386 that runs the real program in centurio-pc.
          libunicorn-dev
          # A person's run in a terminal, driven by the end-to-end tests.
          tmux)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y "${missing[@]}"
fi
