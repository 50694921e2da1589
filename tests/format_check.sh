#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The C++ sources as .clang-format lays them out: a file that differs is
# named with clang-format's own message (apply it with clang-format -i).
# Usage: tests/format_check.sh [ROOT]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"
command -v clang-format > /dev/null || { echo "clang-format is missing (scripts/setup.sh installs it)" >&2; exit 1; }
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} files laid out as .clang-format says"
