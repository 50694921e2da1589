#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Mutation check: plants each fault of scripts/mutants.tsv, one at a time, in a
# copy of the work tree, builds it and runs the tests. Every fault must make the
# tests its row names fail; a row whose line is no longer found exactly once in
# its file is stale and fails the check too.
#
#   bash scripts/mutants.sh [--quick] [--list] [PATTERN...]
#
#   --quick   run only the tests each row names, not the suite
#   --list    show the table's rows and whether each line is still found
#   PATTERN   only the rows whose file or fault text contains one of them
#
# The copy and its build live in build-mutants/ (CENTURIO_MUTANTS_DIR), kept
# between runs so that each run builds only what changed. The suite here is
# ctest without the slow checks that no single-line fault in the code reaches
# (the layering and header scans, the docs' figures, the DOS binaries' checks and
# DOSBox runs) and without the sweep, which scripts/sweep.sh runs whole.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
table=$root/scripts/mutants.tsv
work=${CENTURIO_MUTANTS_DIR:-$root/build-mutants}
tree=$work/tree
build=$work/build
jobs=$(nproc)
slow='^(machine_layers|program_headers|docs_figures|dos_.*|Sweep\..*)$'

quick=0
list=0
patterns=()
for arg in "$@"; do
    case $arg in
    --quick) quick=1 ;;
    --list) list=1 ;;
    -h | --help)
        sed -n '2,17s/^# \{0,1\}//p' "$0"
        exit 0
        ;;
    -*)
        echo "mutants.sh: unknown option $arg" >&2
        exit 64
        ;;
    *) patterns+=("$arg") ;;
    esac
done

trim() {
    local s=$1
    s=${s#"${s%%[![:space:]]*}"}
    printf '%s' "${s%"${s##*[![:space:]]}"}"
}

# How many lines of file $1 are $2, leading and trailing blanks aside.
count_line() {
    [[ -f $1 ]] || {
        echo 0
        return
    }
    ORIG=$2 awk '{ s = $0; sub(/^[ \t]+/, "", s); sub(/[ \t\r]+$/, "", s); if (s == ENVIRON["ORIG"]) n++ } END { print n + 0 }' "$1"
}

# Writes file $1 with its line $2 replaced by $3 (same indentation), or
# dropped when $3 is "(removed)".
plant() {
    local tmp=$1.mutant
    ORIG=$2 FAULT=$3 awk '{
        s = $0; sub(/^[ \t]+/, "", s); sub(/[ \t\r]+$/, "", s)
        if (s != ENVIRON["ORIG"]) { print; next }
        if (ENVIRON["FAULT"] == "(removed)") next
        match($0, /^[ \t]*/)
        print substr($0, 1, RLENGTH) ENVIRON["FAULT"]
    }' "$1" >"$tmp"
    mv "$tmp" "$1"
}

# The table's rows: file, line, fault, must-fail tests, what it breaks.
files=() lines=() faults=() musts=() whats=()
n=0
while IFS= read -r row || [[ -n $row ]]; do
    n=$((n + 1))
    [[ -z ${row//[[:space:]]/} || $row == \#* ]] && continue
    IFS=$'\t' read -r -a field <<<"$row"
    if [[ ${#field[@]} -ne 5 ]]; then
        echo "mutants.sh: $table:$n: ${#field[@]} fields, not 5" >&2
        exit 65
    fi
    if [[ ${#patterns[@]} -gt 0 ]]; then
        keep=0
        for p in "${patterns[@]}"; do
            [[ ${field[0]} == *"$p"* || ${field[1]} == *"$p"* || ${field[2]} == *"$p"* ]] && keep=1
        done
        [[ $keep -eq 1 ]] || continue
    fi
    files+=("${field[0]}")
    lines+=("$(trim "${field[1]}")")
    faults+=("$(trim "${field[2]}")")
    musts+=("${field[3]}")
    whats+=("${field[4]}")
done <"$table"
count=${#files[@]}
if [[ $count -eq 0 ]]; then
    echo "mutants.sh: no rows to plant" >&2
    exit 65
fi

# A row whose line moved or changed would plant nothing, or the wrong thing:
# it is named and fails the check, never passed.
stale=()
for ((i = 0; i < count; i++)); do
    found=$(count_line "$root/${files[i]}" "${lines[i]}")
    [[ $found -eq 1 ]] || stale+=("$i")
    if [[ $list -eq 1 ]]; then
        [[ $found -eq 1 ]] && state=found || state=STALE
        echo "$state   ${files[i]}: ${lines[i]}  ->  ${faults[i]}   [${musts[i]}]"
    fi
done
if [[ $list -eq 1 ]]; then
    [[ ${#stale[@]} -eq 0 ]]
    exit
fi

start=$SECONDS

# The copy: the work tree's files as they are now, committed or not. Only
# files whose content differs are copied, so the build sees what changed.
mkdir -p "$tree"
declare -A wanted=()
while IFS= read -r -d '' f; do
    [[ -f $root/$f ]] || continue
    wanted[$f]=1
    if ! cmp -s "$root/$f" "$tree/$f"; then
        mkdir -p "$(dirname "$tree/$f")"
        cp "$root/$f" "$tree/$f"
    fi
done < <(git -C "$root" ls-files -z --cached --others --exclude-standard)
while IFS= read -r -d '' f; do
    f=${f#./}
    [[ -n ${wanted[$f]:-} ]] || rm -f "$tree/$f"
done < <(cd "$tree" && find . -type f -print0)

planted=""
restore() {
    if [[ -n $planted ]]; then
        cp "$work/original" "$tree/$planted"
        planted=""
    fi
}
trap restore EXIT

build_tree() {
    cmake --build "$build" -j "$jobs" --target centurio_tests centurio-pc >"$work/build.log" 2>&1
}

# Runs the tests; leaves the names of those that did not pass in $work/failed.
# A test that fails is run twice more and counts as failed only when it fails
# every time: a few tests hold wall-clock limits that a loaded machine can
# miss, and a fault counts as caught only when it is caught every time.
run_tests() {
    local regex=$1
    local ctest=(ctest --test-dir "$build" -j "$jobs" --timeout 300 --repeat until-pass:3)
    : >"$work/failed"
    rm -f "$build/Testing/Temporary/LastTestsFailed.log"
    if [[ -n $regex ]]; then
        "${ctest[@]}" -R "$regex" >"$work/test.log" 2>&1 || true
    else
        "${ctest[@]}" -E "$slow" >"$work/test.log" 2>&1 || true
    fi
    if [[ -f $build/Testing/Temporary/LastTestsFailed.log ]]; then
        # "number:name", the name perhaps followed by "  # GetParam() = ...".
        sed -E 's/^[0-9]+://; s/ +# .*$//' "$build/Testing/Temporary/LastTestsFailed.log" >"$work/failed"
    fi
    if ! grep -q 'tests passed' "$work/test.log"; then
        echo "(ctest did not finish)" >>"$work/failed"
    fi
}

# An anchored ctest regex for the named tests (a name may carry ctest's
# "  # GetParam() = ..." after it).
names_regex() {
    local r="" t
    for t in $1; do
        t=$(printf '%s' "$t" | sed 's/[].^$*+?(){}|\\[]/\\&/g')
        r+="${r:+|}$t"
    done
    printf '^(%s)( .*)?$' "$r"
}

echo "copy and build in $work"
cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENTURIO_TESTS=ON >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log" >&2
    exit 70
}
if ! build_tree; then
    tail -40 "$work/build.log" >&2
    echo "mutants.sh: the tree does not build without a mutant" >&2
    exit 70
fi

# Without a fault every test that should catch one must pass, or a "caught"
# would mean nothing. Another test failing already (a wall-clock limit on a
# busy machine) is named and left out of what the mutants are said to fail.
all_musts=""
for ((i = 0; i < count; i++)); do all_musts+=" ${musts[i]}"; done
if [[ $quick -eq 1 ]]; then run_tests "$(names_regex "$all_musts")"; else run_tests ""; fi
cp "$work/failed" "$work/baseline-failed"
if grep -qxF -f <(printf '%s\n' $all_musts) "$work/baseline-failed"; then
    echo "mutants.sh: without a mutant these tests fail already:" >&2
    sed 's/^/  /' "$work/baseline-failed" >&2
    exit 70
fi
if [[ -s $work/baseline-failed ]]; then
    echo "baseline: these fail without a mutant too and are not counted: $(tr '\n' ' ' <"$work/baseline-failed")"
fi
echo "baseline: the tests that must catch the mutants pass without one ($((SECONDS - start)) s)"

missed=0
for ((i = 0; i < count; i++)); do
    label="${files[i]}: ${whats[i]}"
    if [[ " ${stale[*]} " == *" $i "* ]]; then
        missed=$((missed + 1))
        echo "STALE   $label: the line is not found exactly once in ${files[i]}: ${lines[i]}"
        continue
    fi
    t0=$SECONDS
    planted=${files[i]}
    cp "$tree/$planted" "$work/original"
    plant "$tree/$planted" "${lines[i]}" "${faults[i]}"
    if ! build_tree; then
        restore
        missed=$((missed + 1))
        echo "BROKEN  $label: the mutant does not build (see $work/build.log)"
        continue
    fi
    if [[ $quick -eq 1 ]]; then run_tests "$(names_regex "${musts[i]}")"; else run_tests ""; fi
    restore
    by=() notby=()
    for t in ${musts[i]}; do
        if grep -qxF -- "$t" "$work/failed"; then by+=("$t"); else notby+=("$t"); fi
    done
    mapfile -t others < <(grep -vxF -f <(printf '%s\n' ${musts[i]}) "$work/failed" | grep -vxF -f "$work/baseline-failed" || true)
    if [[ ${#notby[@]} -eq 0 ]]; then
        echo "caught  $label ($((SECONDS - t0)) s)"
        echo "          by ${by[*]}"
        if [[ ${#others[@]} -gt 0 ]]; then
            more=""
            [[ ${#others[@]} -gt 4 ]] && more=" and $((${#others[@]} - 4)) more"
            echo "          also ${others[*]:0:4}$more"
        fi
    else
        missed=$((missed + 1))
        echo "MISSED  $label ($((SECONDS - t0)) s)"
        echo "          passed: ${notby[*]}"
        if [[ -s $work/failed ]]; then
            echo "          failed instead: $(tr '\n' ' ' <"$work/failed")"
        fi
    fi
done

echo "$count mutants, $((count - missed)) caught, $missed missed or stale, in $((SECONDS - start)) s"
[[ $missed -eq 0 ]]
