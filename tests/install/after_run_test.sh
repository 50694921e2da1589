#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake --install after scripts/run.sh: the build run.sh asks for makes every
# file the install names, and an install that finds one missing stops before
# it copies anything. The files the install's own commands make (the man page,
# the image) are removed and made again by run.sh's target alone.
#
# Usage: tests/install/after_run_test.sh SOURCE_DIR BUILD_DIR FILE...
set -euo pipefail
source_dir=$1
build=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The targets run.sh builds, as it names them.
targets=$(sed -n 's/.*cmake --build build .*--target \(.*\)$/\1/p' "$source_dir/scripts/run.sh")
[ -n "$targets" ] || { echo "FAIL: scripts/run.sh names no build target"; exit 1; }

remade=()
for file in "$@"; do
  [ "$(dirname "$file")" = "$build" ] || continue
  rm -f "$file"
  remade+=("$file")
done
[ ${#remade[@]} -gt 0 ] || { echo "neither help2man nor mtools is installed: nothing the install makes of its own"; exit 77; }

status=0
cmake --install "$build" --prefix "$work/early" > "$work/early.log" 2>&1 || status=$?
[ "$status" != 0 ] || fail "the install went on without ${remade[0]}"
grep -qF "${remade[0]} is not built" "$work/early.log" || fail "the install did not name ${remade[0]}: $(cat "$work/early.log")"
[ -z "$(find "$work/early" -type f 2>/dev/null)" ] || fail "the stopped install copied: $(cd "$work/early" && find . -type f)"

# shellcheck disable=SC2086
cmake --build "$build" --target $targets > "$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
cmake --install "$build" --prefix "$work/usr" > "$work/install.log" 2>&1 || fail "the install after run.sh's build: $(cat "$work/install.log")"
for file in "$@"; do
  installed=$(find "$work/usr" -name "$(basename "$file")" -type f -size +0 | head -1)
  [ -n "$installed" ] || fail "$(basename "$file") was not installed"
done
[ -x "$work/usr/bin/centurio-pc" ] || fail "bin/centurio-pc was not installed"
[ "$failed" = 0 ] || { echo "--- installed:"; (cd "$work/usr" 2>/dev/null && find . | sort); exit 1; }
echo "after run.sh's build ($targets), cmake --install put every file in place"
