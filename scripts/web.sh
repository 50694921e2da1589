#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the simulated PC for a web browser (WebAssembly, with Debian's
# emscripten) into build-web/ and serves the page on this machine only.
#
# Usage: scripts/web.sh [--port N] [--build-dir DIR] [--build-only] [--no-setup]
#   --port N         the port of http://127.0.0.1:N/ (default 8000)
#   --build-dir DIR  where the build goes (default build-web)
#   --build-only     build, print the page's folder and stop
#   --no-setup       leave the packages alone (the build's tools must be there)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=8000
build="$root/build-web"
serve=1
setup=1
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --build-dir) build=$(realpath -m "${2:?--build-dir needs a folder}"); shift 2 ;;
    --build-only) serve=0; shift ;;
    --no-setup) setup=0; shift ;;
    -h|--help) sed -n '3,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "web.sh: unknown option '$1'" >&2; exit 64 ;;
  esac
done
case "$port" in ''|*[!0-9]*) echo "web.sh: --port takes a number, not '$port'" >&2; exit 64 ;; esac
[ "$setup" = 0 ] || bash "$root/scripts/setup.sh" --web
# Debian's emscripten runs its JavaScript tools with the acorn parser Debian
# keeps there, which a Node from elsewhere does not look in.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
{
  emcmake cmake -S "$root/web" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
} >&2
site="$build/site"
if [ "$serve" = 0 ]; then
  echo "$site"
  exit 0
fi
echo "web.sh: the page is at http://127.0.0.1:$port/ (Ctrl-C stops the server)" >&2
exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
