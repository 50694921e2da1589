#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The web page's PC against centurio-pc: builds the page (scripts/web.sh),
# serves it on 127.0.0.1 and drives it in headless Chromium through a whole
# scripted test on a machine that passes and one that fails, each held to
# centurio-pc's own run of the same machine and start, and the failing one
# again with its keys typed into the page, its grid without colour held to
# the NO_COLOR snapshot, and a POST to its snapshot. Keeps a screenshot of
# each in OUT. Skipped (77) only where emscripten or Chromium is not there.
#   tests/web/page_test.sh CENTURIO_PC OUT
set -euo pipefail
pc=${1:?centurio-pc}
out=$(realpath -m "${2:?output folder}")
root=$(cd "$(dirname "$0")/../.." && pwd)
chromium=${CHROMIUM:-/usr/bin/chromium}
if ! command -v emcc > /dev/null || [ ! -x "$chromium" ]; then
  echo "skipped: emscripten (emcc) or Chromium ($chromium) is not installed: bash scripts/setup.sh installs them"
  exit 77
fi
driver="$root/web/node_modules/playwright-core"
[ -d "$driver" ] || { echo "the page's driver is not installed: (cd web && npm ci), as scripts/setup.sh does" >&2; exit 1; }
mkdir -p "$out"
# Beside the other tests, the build takes a share of the machine, not all of it.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
site=$(bash "$root/scripts/web.sh" --build-only --no-setup --build-dir "$out/build" 2> "$out/build.log") ||
  { tail -30 "$out/build.log" >&2; exit 1; }

start="1999-11-20 10:00:00"
keys="enter,enter,enter"
runs=()
for machine in y2k-ready at-no-fix; do
  # The genuine program on the emulated 386 for the rows, the same program
  # linked in (as the page runs it) for the whole summary line.
  set +e
  "$pc" --machine "$machine" --start "$start" --keys "$keys" --report "$out/$machine.json" 2> /dev/null
  "$pc" --cpu host --machine "$machine" --start "$start" --keys "$keys" --report "$out/$machine-host.json" 2> /dev/null
  set -e
  runs+=("$machine")
done
# A controller that ignores the reset command: RESET.COM's own jump restarts the PC.
"$pc" --machine y2k-ready --set kbc-reset=no --start "$start" --keys "$keys" --report "$out/reset-ignored.json" 2> /dev/null || true
# The grid as the snapshots draw it with NO_COLOR and with colour, and the
# power-on POST, for the page's screen to be held to pixel for pixel.
NO_COLOR=1 "$pc" --machine at-no-fix --start "$start" --keys "$keys" --screens "$out/no-colour" 2> /dev/null || true
env -u NO_COLOR "$pc" --machine at-no-fix --start "$start" --keys "$keys" --screens "$out/colour" 2> /dev/null || true
post_options=(--machine at-bios-fix --set post-time=1 --start "$start" --keys "$keys")
env -u NO_COLOR "$pc" "${post_options[@]}" --screens "$out/post" --every-change 2> /dev/null || true
"$pc" --list-machines | sed -n 's/^  \([a-z0-9][a-z0-9-]*\) .*/\1/p' > "$out/machines.txt"
while read -r name; do "$pc" --list-machines --machine "$name" | head -1; done < "$out/machines.txt" > "$out/models.txt"
python3 - "$out" "$start" "$keys" "${runs[@]}" -- "${post_options[@]}" > "$out/expected.json" << 'PY'
import glob, json, sys
out, start, keys, *rest = sys.argv[1:]
machines, post_options = rest[:rest.index("--")], rest[rest.index("--") + 1:]
def snapshot(folder, *words):
    for text in sorted(glob.glob(f"{out}/{folder}/*.txt")):
        if all(w in open(text, encoding="utf-8").read() for w in words):
            return text[:-4] + ".png"
    sys.exit(f"no snapshot in {folder} shows {words}")
grid = ("Test Results", "Press [Enter]")
no_colour = {"machine": "at-no-fix", "start": start, "plain_png": snapshot("no-colour", *grid),
             "colour_png": snapshot("colour", *grid)}
# At four times real speed, so the page draws the POST while it stands.
post = {"options": post_options + ["--speed", "4x"], "png": snapshot("post", "Memory test")}
listed = []
for line in open(f"{out}/models.txt"):
    name, models = line.rstrip("\n").split(": ", 1)
    listed.append([name, models])
runs = []
for m in machines:
    x86 = json.load(open(f"{out}/{m}.json"))
    host = json.load(open(f"{out}/{m}-host.json"))
    runs.append({"machine": m, "start": start, "keys": keys, "status": x86["exit_status"],
                 "grid": x86["results"]["grid"], "summary": "centurio-pc: " + host["summary"]})
# The failing machine once more with the keys typed into the page as a person
# types them: at each wait, the first on the keyboard, the rest on the buttons.
runs.append(dict(runs[-1], typed=True))
ignored = json.load(open(f"{out}/reset-ignored.json"))
reset_ignored = {"options": ["--machine", "y2k-ready", "--set", "kbc-reset=no", "--start", start, "--keys", keys],
                 "status": ignored["exit_status"], "grid": ignored["results"]["grid"], "boots": ignored["boots"]}
print(json.dumps({"machines": listed, "runs": runs, "reset_ignored": reset_ignored,
                  "no_colour": no_colour, "post": post}))
PY

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port" > "$out/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2> /dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2> /dev/null && break
  sleep 0.1
done
CHROMIUM="$chromium" PLAYWRIGHT_FROM="$root/web/package.json" \
  node "$root/tests/web/page_test.mjs" "http://127.0.0.1:$port/" "$out/expected.json" "$out"
