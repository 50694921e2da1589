#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The web page's whole test timed in headless Chromium (bench/web_page.mjs):
# builds the page with scripts/web.sh into build-web/ and serves it on 127.0.0.1.
#   bench/web_page.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
site=$(bash "$root/scripts/web.sh" --build-only --no-setup)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port" > /dev/null 2>&1 &
server=$!
trap 'kill "$server" 2> /dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2> /dev/null && break
  sleep 0.1
done
PLAYWRIGHT_FROM="$root/web/package.json" node "$root/bench/web_page.mjs" "http://127.0.0.1:$port/" "${1:-10}"
echo "the page's files:"
(cd "$site" && find . -maxdepth 1 -type f ! -name '*.map' -printf '  %-16f %8s bytes\n' | sort)
