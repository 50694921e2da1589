#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the test's boots on QEMU and Bochs by the emulators' own clocks and
# sets the figures beside the machines that stand for them (qemu-seabios,
# bochs): the figures the profiles' timing comes from. Not part of the test
# command; a run takes a few seconds on QEMU and about a minute on Bochs.
#
# The floppy gets TSCPROBE.COM before and after the test's block and
# TSCRESET.COM in RESET.COM's place; each writes the processor's time-stamp
# counter and the BIOS tick count. QEMU's -icount counts the stamp in
# nanoseconds of machine time since power-on, Bochs in instructions (4 million
# a second) since the last reset. DOS's clock read at boot is then placed by
# the tick count: DOS starts at the chip's whole second. A second floppy
# without the test times a one-sector program's line to the next one's (its
# end, the DOS's screen copy, the next start) and, with TSCVIDEO.COM, a call
# of the video BIOS.
# Then each comparison CTest runs (tests/dos/emulator_run.sh, no probes) gives
# the end clocks, emulator against prediction, RUNS times.
# Usage: scripts/measure_emulators.sh [--on qemu|bochs] [--runs N] [--binaries DIR] [--pc CENTURIO_PC]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
usage="usage: $0 [--on qemu|bochs] [--runs N] [--binaries DIR] [--pc CENTURIO_PC]"
emulators="qemu bochs"
runs=3
binaries="$root/build/dos"
pc="$root/build/centurio-pc"
while [ $# -gt 0 ]; do
  case "$1" in
    --on) emulators=${2:?$usage}; shift 2 ;;
    --runs) runs=${2:?$usage}; shift 2 ;;
    --binaries) binaries=${2:?$usage}; shift 2 ;;
    --pc) pc=${2:?$usage}; shift 2 ;;
    *) echo "$usage" >&2; exit 64 ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]?$ ]] || { echo "$0: --runs takes 1 to 99" >&2; exit 64; }
for f in TSCPROBE.COM TSCRESET.COM TSCVIDEO.COM CENTRIO.EXE; do
  [ -f "$binaries/$f" ] || { echo "$0: $binaries/$f is missing (build first)" >&2; exit 66; }
done
[ -x "$pc" ] || { echo "$0: $pc is missing (build first)" >&2; exit 66; }
start="1999-11-20 10:00:00"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1

# The floppy with the probes around the block.
bash "$root/scripts/floppy.sh" --binaries "$binaries" --out "$work/probed.img" --add "$binaries/TSCPROBE.COM" > /dev/null
mcopy -i "$work/probed.img" ::/AUTOEXEC.BAT "$work/block.bat"
{ printf 'TSCPROBE\r\n'; cat "$work/block.bat"; printf 'TSCPROBE\r\n'; } > "$work/probed.bat"
mcopy -o -i "$work/probed.img" "$work/probed.bat" ::/AUTOEXEC.BAT
mcopy -o -i "$work/probed.img" "$binaries/TSCRESET.COM" ::/RESET.COM
# And one with no test: two probes in a row, then TSCVIDEO.COM's thousand
# cursor reads and moves between its two lines.
bash "$root/scripts/floppy.sh" --binaries "$binaries" --out "$work/calls.img" --add "$binaries/TSCPROBE.COM" \
  --add "$binaries/TSCVIDEO.COM" > /dev/null
printf 'TSCPROBE\r\nTSCPROBE\r\nTSCVIDEO\r\n' > "$work/calls.bat"
mcopy -o -i "$work/calls.img" "$work/calls.bat" ::/AUTOEXEC.BAT

# One probed run's figures, in seconds: POST, the restart's POST, a
# one-sector program's start after DOS's clock read, CENTRIO.EXE's first key
# wait after the probe before it, and the DOS clock minus the true time at
# the end.
figures() {  # emulator, debug log
  python3 - "$1" "$2" <<'PY'
import re, sys
on, log = sys.argv[1], sys.argv[2]
unit = 1e9 if on == "qemu" else 4e6
tick = 65536 / 1193180
boots, clock, last_key_wait = [], None, None
for line in open(log, encoding="latin-1"):
    line = line.rstrip("\r\n")
    if line.startswith("@@boot"):
        boots.append({"probes": [], "key_waits": []})
    elif line.startswith("@@clock") and boots and "chip_seconds" not in boots[-1]:
        chip = line.split()[5]
        h, m, s = (int(x) for x in chip.split(":"))
        boots[-1]["chip_seconds"] = h * 3600 + m * 60 + s
    elif line.startswith("@@key-wait") and boots:
        words = line.split()
        boots[-1]["key_waits"].append((int(words[1]) + (int(words[2]) / 65536 if len(words) > 2 else 0)) * tick)
    m = re.match(r"TSC=([0-9A-F]{16}) TICKS=([0-9A-F]{8})$", line)
    if m and boots:
        boots[-1]["probes"].append((int(m.group(1), 16) / unit, int(m.group(2), 16) * tick))
if len(boots) < 2 or len(boots[0]["probes"]) < 2 or not boots[1]["probes"] or len(boots[1]["probes"]) < 2:
    sys.exit("%s: the probes did not all write their lines" % on)
first, second = boots[0], boots[1]
(t1, d1), (t_reset, _) = first["probes"][0], first["probes"][1]
post = t1 - (d1 - first["chip_seconds"])
t2, d2 = second["probes"][0]
# QEMU's stamp runs on through a restart; Bochs's starts again at 0.
restart_post = (t2 - (d2 - second["chip_seconds"])) - (t_reset if on == "qemu" else 0)
program_start = t1 - post
first_key_wait = first["key_waits"][0] - d1
t_end, d_end = second["probes"][-1]
if on != "qemu": t_end += t_reset
start_seconds = 10 * 3600
print("%.3f %.3f %.3f %.3f %.3f" % (post, restart_post, program_start, first_key_wait, d_end - start_seconds - t_end))
PY
}

# From the run with no test: a one-sector program's line to the next one's
# (its end, the DOS's screen copy, the next start) and a video BIOS call.
call_figures() {  # emulator, debug log
  python3 - "$1" "$2" <<'PY'
import re, sys
unit = 1e9 if sys.argv[1] == "qemu" else 4e6
stamps = [int(m.group(1), 16) / unit for m in
          (re.match(r"TSC=([0-9A-F]{16}) ", l) for l in open(sys.argv[2], encoding="latin-1")) if m]
if len(stamps) < 4:
    sys.exit("%s: the probes did not all write their lines" % sys.argv[1])
print("%.3f %.1f" % (stamps[1] - stamps[0], (stamps[3] - stamps[2]) / 2000 * 1e6))
PY
}

# The same figures of the machine, from its trace.
machine_figures() {  # machine, trace
  python3 - "$1" "$2" <<'PY'
import re, sys
times, boots, waits, end = [], [], [], None
for line in open(sys.argv[2]):
    m = re.match(r"\s*([0-9.]+) s  \S+ \S+  (.*)$", line)
    if not m: continue
    t, what = float(m.group(1)), m.group(2)
    if re.match(r"boot \d", what): boots.append({"at": t})
    elif what.startswith("AUTOEXEC.BAT: ") and boots and "dos" not in boots[-1]: boots[-1]["dos"] = t
    elif what.startswith("program starts") and boots and "program" not in boots[-1]: boots[-1]["program"] = t
    elif what.startswith("the program waits for a key") and boots and "key" not in boots[-1]: boots[-1]["key"] = t
    e = re.search(r"the DOS clock ends ([0-9.]+) s (behind|ahead of)", what)
    if e: end = float(e.group(1)) * (-1 if e.group(2) == "behind" else 1)
b1, b2 = boots[0], boots[1]
print("%.3f %.3f - %.3f %.3f" % (b1["dos"] - b1["at"], b2["dos"] - b2["at"], b1["key"] - b1["program"], end if end is not None else float("nan")))
PY
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { if (NR) printf "%.3f..%.3f", lo, hi }'; }

for on in $emulators; do
  case "$on" in
    qemu) machine=qemu-seabios; command -v qemu-system-i386 > /dev/null || { echo "$on: not installed, skipped"; continue; } ;;
    bochs) machine=bochs; command -v bochs > /dev/null || { echo "$on: not installed, skipped"; continue; } ;;
    *) echo "$usage" >&2; exit 64 ;;
  esac
  : > "$work/$on.figures"
  for run in $(seq 1 "$runs"); do
    cp "$work/probed.img" "$work/run.img"
    bash "$root/scripts/boot.sh" "$work/run.img" --on "$on" --start "$start" --keys enter,enter,enter \
      --log "$work/run.log" --time-limit 120 > /dev/null 2>&1 || true
    figures "$on" "$work/run.log" >> "$work/$on.figures"
    cp "$work/calls.img" "$work/run.img"
    bash "$root/scripts/boot.sh" "$work/run.img" --on "$on" --start "$start" --log "$work/run.log" --time-limit 60 \
      > /dev/null 2>&1 || true
    call_figures "$on" "$work/run.log" >> "$work/$on.calls"
  done
  # The machine on the same floppy's timing: its trace of a plain run.
  rm -rf "$work/pc"; mkdir -p "$work/pc"
  "$pc" --machine "$machine" --start "$start" --keys enter,enter,enter --floppy "$work/pc/a" --trace "$work/pc/trace" --quiet > /dev/null 2>&1 || true
  read -r m_post m_restart _ m_key m_end <<< "$(machine_figures "$machine" "$work/pc/trace")"
  setting() { "$pc" --list-machines --machine "$machine" 2> /dev/null | grep -o "^ *$1=[^ ]*" | cut -d= -f2 || true; }
  load=$(setting load-time)
  echo "$on against centurio-pc --machine $machine, machine time in seconds ($runs probed runs: median, lowest..highest)"
  printf '  %-52s %-22s %s\n' "figure" "$on" "$machine"
  names=("POST: power-on to DOS's clock read" "the restart's POST: reset to DOS's clock read"
         "a one-sector program starts after the clock read" "CENTRIO.EXE's first key wait after its line")
  model=("$m_post" "$m_restart" "${load:--}" "$m_key")
  for i in 0 1 2 3; do
    col=$((i + 1))
    printf '  %-52s %-22s %s\n' "${names[$i]}" \
      "$(cut -d' ' -f$col "$work/$on.figures" | median) ($(cut -d' ' -f$col "$work/$on.figures" | spread))" "${model[$i]}"
  done
  printf '  %-52s %-22s %s\n' "a one-sector program's line to the next one's" \
    "$(cut -d' ' -f1 "$work/$on.calls" | median) ($(cut -d' ' -f1 "$work/$on.calls" | spread))" \
    "$(setting screen-copy-ms) ms screen copy + start"
  printf '  %-52s %-22s %s\n' "a video BIOS call (cursor read or move), us" \
    "$(cut -d' ' -f2 "$work/$on.calls" | median) ($(cut -d' ' -f2 "$work/$on.calls" | spread))" "$(setting video-call-us)"
  printf '  %-52s %-22s %s\n' "an instruction, ns" "$([ "$on" = qemu ] && echo 1024 || echo 250) (the emulator's setting)" \
    "$(setting instruction-ns)"
  printf '  %-52s %-22s %s\n' "DOS clock minus true time at the end (probed run)" \
    "$(cut -d' ' -f5 "$work/$on.figures" | median) ($(cut -d' ' -f5 "$work/$on.figures" | spread))" "$m_end (unprobed)"
  # The comparison itself, as CTest runs it.
  echo "  the comparison (tests/dos/emulator_run.sh), end clocks: $on, prediction, apart"
  for run in $(seq 1 "$runs"); do
    bash "$root/tests/dos/emulator_run.sh" "$binaries" "$on" "$pc" 2>&1 | grep -E '^(DOS clock|chip) at the end' | sed 's/^/    /' || true
  done
done
