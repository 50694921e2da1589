#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The sweep on the floppy image itself: a whole test from centurio.img, with
# the user's own lines around the block in AUTOEXEC.BAT, cut before and after
# every INT 13h transfer (off 5 s, then the PC boots the image again), and
# each INT 13h error: a bad sector at every sector the clean test writes, the
# drive not ready, the change line raised. After each, fsck.fat -n on a copy
# of the image (clean / lost clusters only / anything else), the user's lines
# in AUTOEXEC.BAT or AUTOEXEC.BAK, and the real time back (within a few
# seconds) or recoverable (a saved time on the image that a second run of the
# test puts back). Prints the table; status 1 when anything else is found.
#
# Usage: scripts/image_sweep.sh [--pc PATH] [--image FILE] [--jobs N] [--keep DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
pc="" image="" jobs=$(( $(nproc) / 2 )) keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --pc) pc=$(realpath "$2"); shift 2 ;;
    --image) image=$(realpath "$2"); shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    *) echo "image_sweep.sh: unknown option $1" >&2; exit 64 ;;
  esac
done
[ "$jobs" -ge 1 ] || jobs=1
if [ -z "$pc" ] || [ -z "$image" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENTURIO_TESTS=ON >/dev/null
  cmake --build build -j "$(nproc)" >/dev/null
  [ -n "$pc" ] || pc=$PWD/build/centurio-pc
  [ -n "$image" ] || image=$PWD/build/centurio.img
fi
for tool in fsck.fat mtype mcopy python3; do
  command -v "$tool" >/dev/null || { echo "image_sweep.sh: $tool is missing (scripts/setup.sh)" >&2; exit 69; }
done
if [ -n "$keep" ]; then
  mkdir -p "$keep"; work=$(realpath "$keep")
else
  work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fi
export pc work
# More Enters than a test with a restart after a cut takes: a cut after the
# test has finished boots the image into a second whole test.
export START="1999-06-01 12:00:00" KEYS="enter,enter,enter,enter,enter,enter,enter,enter,enter,enter,enter,enter"
export BEFORE="ECHO Centurio sweep: the user's line before the block"
export AFTER="ECHO Centurio sweep: the user's line after the block"

# The user's lines around the block, CR LF as DOS writes them.
cp "$image" "$work/base.img"
{
  printf '%s\r\n' "$BEFORE"
  mtype -i "$work/base.img" ::AUTOEXEC.BAT
  printf '%s\r\n' "$AFTER"
} >"$work/AUTOEXEC.BAT"
mcopy -o -i "$work/base.img" "$work/AUTOEXEC.BAT" ::AUTOEXEC.BAT

# One clean whole test: how many transfers, and which sectors it writes
# (the sectors whose bytes differ afterwards).
cp "$work/base.img" "$work/clean.img"
"$pc" --image "$work/clean.img" --keys "$KEYS" --start "$START" --report "$work/clean.json" --quiet
ops=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["disk"]["operations"])' "$work/clean.json")
sectors=$({ cmp -l "$work/base.img" "$work/clean.img" || true; } | awk '{print int(($1 - 1) / 512)}' | uniq | sort -nu)

point() {
  local name=$1; shift
  local d=$work/points/$name
  mkdir -p "$d"
  cp "$work/base.img" "$d/run.img"
  set +e
  "$pc" --image "$d/run.img" --keys "$KEYS" --start "$START" --report "$d/report.json" --quiet "$@" \
    >"$d/out.txt" 2>"$d/err.txt"
  echo $? >"$d/status"
  cp "$d/run.img" "$d/fsck.img"
  fsck.fat -n "$d/fsck.img" >"$d/fsck.txt" 2>&1
  echo $? >"$d/fsck.status"
  {
    mtype -i "$d/run.img" ::AUTOEXEC.BAT 2>/dev/null; echo "=="
    mtype -i "$d/run.img" ::AUTOEXEC.BAK 2>/dev/null
  } >"$d/boot.txt"
  for f in OLDTIME.DAT OLDTIME.FEB; do
    mtype -i "$d/run.img" ::$f >"$d/$f" 2>/dev/null || rm -f "$d/$f"
  done
  # The time not back within a few seconds: does running the test again put
  # it back? The PC comes back with its chip where the run left it.
  if [ -s "$d/report.json" ] && ! python3 -c 'import json, sys
r = json.load(open(sys.argv[1]))
tests = sum(1 for x in r["runs"] if x["command_line"].upper().rstrip() == "A:\\CENTRIO.EXE")
sys.exit(not -3.5 * max(tests, 1) <= r["clock"]["error_seconds"] <= 0.5)' "$d/report.json"; then
      local rtc
      rtc=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["clock"]["rtc"])' "$d/report.json" 2>/dev/null || true)
      if [ -n "$rtc" ]; then
        cp "$d/run.img" "$d/again.img"
        "$pc" --image "$d/again.img" --keys "$KEYS" --start "$rtc" --report "$d/again.json" --quiet \
          >/dev/null 2>"$d/again.err"
      fi
  fi
  set -e
}
export -f point

{
  for n in $(seq 1 "$ops"); do
    echo "after-$n --power-off after-op=$n"
    echo "before-$n --power-off before-op=$n"
  done
  for s in $sectors; do echo "bad-$s --fault bad-sector=$s"; done
  echo "not-ready --fault not-ready"
  echo "disk-change --fault disk-change"
} >"$work/points.txt"
xargs -P "$jobs" -L 1 bash -c 'point "$@"' _ <"$work/points.txt"

python3 - "$work" "$ops" "$(echo $sectors | wc -w)" <<'EOF'
import json, os, re, sys, datetime as dt
work, ops, nsec = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
before = os.environ["BEFORE"]; after = os.environ["AFTER"]
fmt = "%Y-%m-%d %H:%M:%S.%f"
# A whole test leaves the DOS clock two to three seconds behind; a cut may
# make the PC begin a second test, which loses as much again.
BAND_PER_TEST, BAND_HIGH = -3.5, 0.5
WRITTEN = {"AUTOEXEC.BAT", "AUTOEXEC.BAK", "AUTOEXEC.$$$", "OLDTIME.DAT", "OLDTIME.FEB", "CENTURIO.LOG"}
def tests_begun(rep):
    return sum(1 for x in rep.get("runs", []) if x.get("command_line", "").upper().rstrip() == "A:\\CENTRIO.EXE")
def in_band(error, tests):
    return BAND_PER_TEST * max(tests, 1) <= error <= BAND_HIGH
# Which files fsck speaks of, and whether it says only that a size and a
# cluster chain differ (what a cut or a failed write leaves on a file the
# test was writing).
def size_only(msgs):
    files, ok = set(), True
    for m in msgs:
        if m.startswith("/"): files.add(m[1:].strip()); continue
        m = m.strip()
        if re.match(r"Reclaimed \d+ unused clusters? \(\d+ bytes\)", m): continue
        if re.match(r"File size is \d+ bytes, cluster chain length is (> )?\d+ bytes\.", m): continue
        if m.startswith("Truncating file to"): continue
        ok = False
    return ok and files and files <= WRITTEN
def when(s):
    s = s if "." in s else s + ".00"
    return dt.datetime.strptime(s, fmt)
groups = {"power cut after a transfer": "after-", "power cut before a transfer": "before-",
          "bad sector (each written)": "bad-", "drive not ready": "not-ready", "disk change": "disk-change"}
rows, odd, notes = {}, [], []
for name in sorted(os.listdir(os.path.join(work, "points"))):
    d = os.path.join(work, "points", name)
    g = next(k for k, p in groups.items() if name.startswith(p))
    r = rows.setdefault(g, dict(points=0, clean=0, lost=0, size=0, other=0, kept=0, back=0, recoverable=0, timelost=0))
    r["points"] += 1
    fsck = open(os.path.join(d, "fsck.txt")).read()
    msgs = [l for l in fsck.splitlines()[1:] if l.strip() and not l.startswith(os.path.join(d, "fsck.img"))
            and l.strip() != "Leaving filesystem unchanged."]
    if not msgs and open(os.path.join(d, "fsck.status")).read().strip() == "0":
        r["clean"] += 1
    elif msgs and all(re.match(r"Reclaimed \d+ unused clusters? \(\d+ bytes\)", m) for m in msgs):
        r["lost"] += 1
    elif size_only(msgs):
        r["size"] += 1; notes.append((name, "fsck: " + " | ".join(msgs)[:200]))
    else:
        r["other"] += 1; odd.append((name, "fsck: " + " | ".join(msgs)[:200]))
    boot = open(os.path.join(d, "boot.txt"), errors="replace").read()
    if any(before in part and after in part for part in boot.split("==")):
        r["kept"] += 1
    else:
        odd.append((name, "the user's lines are in neither AUTOEXEC.BAT nor AUTOEXEC.BAK"))
    def load(f):
        try: return json.load(open(os.path.join(d, f)))
        except Exception: return None
    rep = load("report.json")
    if rep and in_band(float(rep["clock"]["error_seconds"]), tests_begun(rep)):
        r["back"] += 1; continue
    again = load("again.json")
    ok = False
    if rep and again:
        # The real time at the end of the second run: the first run's true
        # end and the second run's own span.
        true_end = when(rep["clock"]["true"]) + (when(again["clock"]["true"]) - when(again["start"]))
        ok = in_band((when(again["clock"]["dos"]) - true_end).total_seconds(), tests_begun(rep) + tests_begun(again))
    if ok:
        r["recoverable"] += 1
    else:
        r["timelost"] += 1
        odd.append((name, "time: " + (rep["clock"]["error_seconds"].__str__() + " s off, " if rep else "no report, ")
                    + ("again: " + again["clock"]["dos"] if again else "not run again")
                    + (", OLDTIME.DAT on the image" if os.path.exists(os.path.join(d, "OLDTIME.DAT")) else "")))
print(f"The image sweep: {ops} INT 13h transfers in the clean test, {nsec} sectors written")
cols = ["points", "clean", "lost", "size", "other", "kept", "back", "recoverable", "timelost"]
head = ["points", "clean", "lost clusters only", "a written file's size", "anything else", "user lines kept", "time back", "recoverable", "time lost"]
print("| what | " + " | ".join(head) + " |")
print("|---|" + "---|" * len(head))
total = {c: 0 for c in cols}
for g in groups:
    if g in rows:
        print(f"| {g} | " + " | ".join(str(rows[g][c]) for c in cols) + " |")
        for c in cols: total[c] += rows[g][c]
print("| all | " + " | ".join(str(total[c]) for c in cols) + " |")
for name, why in notes:
    print(f"  {name} (a file the test writes): {why}")
for name, why in odd:
    print(f"  {name}: {why}")
sys.exit(1 if odd else 0)
EOF
