#!/usr/bin/env bash
# A regular input that another process changes while a sorter reads it,
# sorts it or writes its text, by each sorter. Each run sorts a file of some
# 600000 bytes ('<in' '>out') while change_while_running (built beside the
# programs) changes it at a random moment of the run: cut to nothing, to
# half or by a few bytes, rewritten in place with another text, or
# extended by another text. The input is read whole into the program's own
# memory, so every run must end with exit code 0, nothing on the console,
# and in out a text in sorted order made only of whole lines of the two
# texts: the text as it was read, sorted. Never an unsorted output, lines
# of NUL codes, a death by a signal, a "Read error" or an emptied output.
#
# Usage: tests/changing_input.sh BIN_DIR [RUNS]
#   RUNS per sorter (default 20)
#
# With TEXTSORT_BIN_DIR and TEXTSORT_RUNNER set, the programs of that folder
# run through the runner (qemu for another processor's build); the changing
# helper stays the one beside BIN_DIR's programs. The Windows programs are
# not changed under at a chosen microsecond: wine's start takes longer than
# their run.
set -euo pipefail

BIN=$(cd "${TEXTSORT_BIN_DIR:-$1}" && pwd)
RUNS=${2:-20}
if [[ -f $BIN/mirodane.exe ]]; then
    echo "skipped: the Windows programs start under wine too slowly for a change within their run"
    exit 0
fi
CHANGE=$(cd "$1" && pwd)/change_while_running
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
# 238 with an empty line behind each (karvelin): some 600000 bytes either
# way, within the item memory. SEED picks the text; LETTER ends each line,
# so that the lines of two texts can be told apart.
make_input() {
    local count=5000 width=118 behind=
    if [[ $1 == karvelin ]]; then count=2480 width=238 behind='\r\n'; fi
    awk -v count=$count -v width=$width -v behind="$behind" -v seed="$2" -v letter="$3" 'BEGIN {
        srand(seed)
        tail = sprintf("%*s", width - 10, "")
        gsub(/ /, "x", tail)
        for (i = 0; i < count; i++) printf "%09d%s%s\r\n%s", int(rand() * 1000000000), tail, letter, behind
    }'
}

# Whether the file holds its non-empty lines in ascending byte order (the
# order of both sorters without options), each a line of OLD or NEW, or the
# start of one where a cut or a write under way ended the text as read.
sorted_of_lines() {
    local file=$1 old=$2 new=$3
    tr -d '\r' <"$file" | grep -v '^$' >"$file.lines" || true
    LC_ALL=C sort -c "$file.lines" 2>/dev/null || return 1
    LC_ALL=C sort -u "$old" "$new" | tr -d '\r' | grep -v '^$' >"$file.known"
    local line unknown=0
    while IFS= read -r line; do
        grep -q -F -- "$line" "$file.known" || return 1
        unknown=$((unknown + 1))
    done < <(LC_ALL=C comm -23 <(LC_ALL=C sort -u "$file.lines") "$file.known")
    ((unknown <= 2))
}

change_runs() {
    local program=$1 dir=$WORK/$1
    mkdir -p "$dir"
    make_input "$program" 11 a >"$dir/old"
    make_input "$program" 12 b >"$dir/other"
    local size span
    size=$(stat -c %s "$dir/old")
    cp "$dir/old" "$dir/in"
    span=$(cd "$dir" && "$CHANGE" in -1 0 "${runner[@]}" "$BIN/$program" '<in' '>out')  # microseconds
    local counts=(0 0 0 0 0) names=("cut to nothing" "cut to half" "cut by a few bytes" "rewritten" "extended")
    local empty=0
    for ((i = 0; i < RUNS; i++)); do
        cp "$dir/old" "$dir/in"
        local change kind=$((i % 5))
        case $kind in
            0) change=0 ;;
            1) change=$((size / 2)) ;;
            2) change=$((size - 1 - RANDOM % 100)) ;;
            3) change="=$dir/other" ;;
            4) change="+$dir/other" ;;
        esac
        local delay=$(((RANDOM * 32768 + RANDOM) % span)) status=0
        (cd "$dir" && "$CHANGE" in "$change" "$delay" "${runner[@]}" "$BIN/$program" '<in' '>out' 2>said >/dev/null) ||
            status=$?
        local what="$program, run $i, ${names[kind]} after $delay µs"
        if ((status != 0)); then
            fail "$what: ended with $status"
            continue
        fi
        local said
        said=$(cat "$dir/said")
        # An extended text may have grown past the item memory or the
        # 5000 items: that is told as such, the output emptied.
        if [[ -n $said && $kind == 4 && ($said == *"Too many"* || $said == *"Out of memory"*) && ! -s $dir/out ]]; then
            counts[kind]=$((counts[kind] + 1))
            continue
        fi
        [[ -z $said ]] || fail "$what: said '$said'"
        if tr -d '\0' <"$dir/out" | cmp -s - "$dir/out" && sorted_of_lines "$dir/out" "$dir/old" "$dir/other"; then
            counts[kind]=$((counts[kind] + 1))
            [[ -s $dir/out ]] || empty=$((empty + 1))
        else
            fail "$what: left $(stat -c %s "$dir/out") bytes that are not a sorted text of whole lines"
        fi
    done
    echo "$program: $RUNS runs of about $span µs, the input changed at a random moment; sorted text of whole" \
        "lines: ${names[0]} ${counts[0]}, ${names[1]} ${counts[1]}, ${names[2]} ${counts[2]}," \
        "${names[3]} ${counts[3]}, ${names[4]} ${counts[4]} (of them $empty empty: cut before the read)"
}

for program in mirodane karvelin; do
    change_runs "$program"
done
exit "$failed"
