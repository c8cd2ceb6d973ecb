#!/usr/bin/env bash
# A regular input that another process cuts short while a sorter reads it in
# place, sorts it or writes its text, by each sorter. Each run sorts a file
# of some 600000 bytes ('<in' '>out') while cut_while_running (built beside
# the programs) cuts it, at a random moment of the run, to nothing, to half,
# or by a few bytes (its last page stays, so no read meets a vanished page).
# Every run must end with exit code 0 and either the whole sorted text in out
# (the cut came after the run, or before it opened the file: then the sorted
# text of the shorter file), or "Read error" on the console and out empty:
# never a death by a signal, a partial or damaged out. Then, once per
# sorter, a run whose output is a pipe that is full while the file is cut:
# the run writes nothing more than the whole blocks that left before, and
# says "Read error".
#
# Usage: tests/shrinking_input.sh BIN_DIR [RUNS]
#   RUNS per sorter (default 20)
#
# With TEXTSORT_BIN_DIR and TEXTSORT_RUNNER set, the programs of that folder
# run through the runner (qemu for another processor's build); the cutting
# helper stays the one beside BIN_DIR's programs. The Windows programs read
# every file in blocks: for them there is nothing to test. Under qemu-s390x
# the test cannot run: qemu hands the program's fault handler a wrong address.
set -euo pipefail

BIN=$(cd "${TEXTSORT_BIN_DIR:-$1}" && pwd)
RUNS=${2:-20}
if [[ -f $BIN/mirodane.exe ]]; then
    echo "skipped: the Windows programs read every file in blocks"
    exit 0
fi
if [[ ${TEXTSORT_RUNNER:-} == *qemu-s390x* ]]; then
    # The handler that takes the fault of a cut view tells it by its address.
    echo "skipped: qemu-s390x gives a SIGBUS handler the fault address with its 32-bit halves swapped"
    exit 0
fi
CUT=$(cd "$1" && pwd)/cut_while_running
runner=()
if [[ -n ${TEXTSORT_RUNNER:-} ]]; then runner=("$(command -v "$TEXTSORT_RUNNER")"); fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0

fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# 5000 lines of 118 characters (mirodane), or 2480 one-line paragraphs of
# 238 with an empty line behind each (karvelin): some 600000 bytes either way,
# within the item memory.
make_input() {
    local count=5000 width=118 behind=
    if [[ $1 == karvelin ]]; then count=2480 width=238 behind='\r\n'; fi
    awk -v count=$count -v width=$width -v behind="$behind" 'BEGIN {
        srand(11)
        tail = sprintf("%*s", width - 9, "")
        gsub(/ /, "x", tail)
        for (i = 0; i < count; i++) printf "%09d%s\r\n%s", int(rand() * 1000000000), tail, behind
    }'
}

cut_runs() {
    local program=$1 dir=$WORK/$1
    mkdir -p "$dir"
    make_input "$program" >"$dir/old"
    (cd "$dir" && "${runner[@]}" "$BIN/$program" '<old' '>sorted')
    local size span
    size=$(stat -c %s "$dir/old")
    span=$(cd "$dir" && "$CUT" old -1 0 "${runner[@]}" "$BIN/$program" '<old' '>out')  # microseconds
    local whole=0 shorter=0 failedRead=0
    for ((i = 0; i < RUNS; i++)); do
        cp "$dir/old" "$dir/in"
        local length
        case $((i % 3)) in
            0) length=0 ;;
            1) length=$((size / 2)) ;;
            2) length=$((size - 1 - RANDOM % 100)) ;;
        esac
        local delay=$(((RANDOM * 32768 + RANDOM) % span)) status=0
        (cd "$dir" && "$CUT" in "$length" "$delay" "${runner[@]}" "$BIN/$program" '<in' '>out' 2>said >/dev/null) || status=$?
        ((status == 0)) || fail "$program, run $i, cut to $length: ended with $status"
        local said
        said=$(cat "$dir/said")
        if [[ -z $said ]] && cmp -s "$dir/out" "$dir/sorted"; then
            whole=$((whole + 1))
        elif [[ -z $said ]] && (cd "$dir" && "${runner[@]}" "$BIN/$program" '<in' '>shorter') && cmp -s "$dir/out" "$dir/shorter"; then
            shorter=$((shorter + 1))
        elif [[ $said == "${program^^}: Read error"$'\r' && ! -s $dir/out ]]; then
            failedRead=$((failedRead + 1))
        else
            fail "$program, run $i, cut to $length: said '$said' and left $(stat -c %s "$dir/out") bytes that are not a sorted text"
        fi
    done
    echo "$program: $RUNS runs of about $span µs, the input cut at a random moment:" \
        "whole sorted text $whole, sorted text of the shorter file $shorter, Read error with an empty output $failedRead"
}

# The pipe fills and the write waits; the file is cut meanwhile.
cut_while_writing() {
    local program=$1 dir=$WORK/$1
    cp "$dir/old" "$dir/in"
    local status=0
    (cd "$dir" && "${runner[@]}" "$BIN/$program" '<in' 2>"$dir/said") | {
        sleep 0.3
        truncate -s 0 "$dir/in"
        cat >"$dir/got"
    } || status=$?
    ((status == 0)) || fail "$program, cut while writing to a full pipe: ended with $status"
    local said got
    said=$(cat "$dir/said")
    got=$(stat -c %s "$dir/got")
    [[ $said == "${program^^}: Read error"$'\r' ]] || fail "$program, cut while writing to a full pipe: said '$said'"
    ((got > 0 && got % 16384 == 0)) || fail "$program, cut while writing to a full pipe: wrote $got bytes, not whole blocks"
    cmp -s "$dir/got" <(head -c "$got" "$dir/sorted") || fail "$program, cut while writing to a full pipe: wrote what the sorted text does not begin with"
    echo "$program, the input cut while the output pipe is full: $said, $got bytes written before"
}

for program in mirodane karvelin; do
    cut_runs "$program"
    cut_while_writing "$program"
done
exit "$failed"
