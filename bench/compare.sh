#!/usr/bin/env bash
# Whole-process figures of mirodane and karvelin against their peers, on the
# inputs of make_workloads, in one run:
#   - instructions: total Ir under valgrind --tool=callgrind (stable on a
#     noisy machine);
#   - wall time: the median of repeated runs, ours, the peer and cat taking
#     turns (hyperfine when installed, else a loop timed with date +%s%N);
#   - memory: the peak resident set of one run (/usr/bin/time -v).
# Peers: LC_ALL=C sort -s --parallel=1 with the equivalent key for the line
# sorter; perl -00 sorting the paragraphs by the same key for the paragraph
# sorter (on an LF-only copy of the input, since perl splits paragraphs at
# "\n\n"); cat on the same file as the floor of any filter.
#
# Usage: bench/compare.sh [BUILD_DIR]     (default: build; RUNS=N sets the
#                                          number of timed runs, default 50;
#                                          TIMER=loop times without hyperfine)
# Prints one table of ratios (ours / peer, ours / cat); a row is "ok" when
# ours uses at most half the peer's instructions, takes no longer than the
# peer and at most twice as long as cat, and has a smaller peak resident set.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${RUNS:-50}
mirodane=$build/bin/mirodane
karvelin=$build/bin/karvelin
for program in "$mirodane" "$karvelin"; do
    [[ -x $program ]] || { echo "compare.sh: $program is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

if [[ -x $build/bin/make_workloads ]]; then
    "$build/bin/make_workloads" "$work" >/dev/null
else  # built without the benchmarks: compile the generator here
    c++ -std=c++20 -O2 -o "$work/make_workloads" "$here/make_workloads.cpp" "$here/workloads.cpp"
    "$work/make_workloads" "$work" >/dev/null
fi

have() { command -v "$1" >/dev/null 2>&1; }
timer=loop
if [[ ${TIMER:-} != loop ]] && have hyperfine && hyperfine -N --runs 1 --style none true >/dev/null 2>&1; then
    timer=hyperfine
fi

# ---- Measures; a command is one string, split as the shell splits words ----

# Total instructions of one run, or "-" without valgrind.
instructions() {
    have valgrind || { echo -; return; }
    eval "valgrind --tool=callgrind --callgrind-out-file=$work/callgrind.out $1" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# Peak resident set of one run in KiB, or "-" without GNU time.
peakMemory() {
    [[ -x /usr/bin/time ]] || { echo -; return; }
    eval "/usr/bin/time -v -o $work/time.txt $1" >/dev/null 2>&1
    awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt"
}

# Median wall times in seconds of the given commands, one line each. The
# commands take turns, in rounds, so that a change in the machine's load
# falls on all of them alike.
medianTimes() {
    local rounds=5 round command i t0 t1 n=$#
    if [[ $timer == hyperfine ]]; then
        for ((round = 0; round < rounds; ++round)); do
            hyperfine -N --style none --warmup 2 --runs $(((runs + rounds - 1) / rounds)) \
                --export-csv "$work/times.csv" "$@" >/dev/null 2>&1
            # The command may hold commas; the median is the fifth field from the end.
            awk -F, 'NR > 1 {print NR - 1, $(NF - 4)}' "$work/times.csv"
        done
    else
        # The last command, a bare fork of the shell, is the cost of starting
        # a command from here; it is taken off the others.
        set -- "$@" "( : )"
        for command in "$@"; do eval "$command" >/dev/null 2>&1; done  # warm up
        for ((round = 0; round < runs; ++round)); do
            i=0
            for command in "$@"; do
                i=$((i + 1))
                t0=$(date +%s%N)
                eval "$command" >/dev/null 2>&1
                t1=$(date +%s%N)
                echo "$i $(((t1 - t0)))e-9"
            done
        done
    fi | sort -k1,1n -k2,2g | awk -v n="$n" '
        function median(c, k) {
            k = count[c]
            return k % 2 ? t[c, (k + 1) / 2] : (t[c, k / 2] + t[c, k / 2 + 1]) / 2
        }
        { t[$1, ++count[$1]] = $2 + 0 }
        END {
            start = (n + 1) in count ? median(n + 1) : 0
            for (c = 1; c <= n; ++c) print median(c) - start
        }'
}

declare -A peerInstructions peerMemory  # a peer command is measured once

scaled() { awk -v n="$1" -v f="$2" 'BEGIN { if (n == "-" || n == "") print "-"; else printf "%.2f", n * f }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }
atMost() { awk -v r="$1" -v limit="$2" 'BEGIN { exit !(r != "-" && r <= limit) }'; }
below() { awk -v r="$1" -v limit="$2" 'BEGIN { exit !(r != "-" && r < limit) }'; }

row() {  # workload  our-options  peer-name  our-command  peer-command
    local workload=$1 options=$2 peerName=$3 ours=$4 peer=$5
    local cat="cat $work/$workload.txt"
    local oursIr oursKb times oursT peerT catT
    oursIr=$(instructions "$ours")
    oursKb=$(peakMemory "$ours")
    [[ -v peerInstructions[$peer] ]] || peerInstructions[$peer]=$(instructions "$peer")
    [[ -v peerMemory[$peer] ]] || peerMemory[$peer]=$(peakMemory "$peer")
    mapfile -t times < <(medianTimes "$ours" "$peer" "$cat")
    oursT=${times[0]} peerT=${times[1]} catT=${times[2]}
    local irRatio tPeer tCat kbRatio verdict=ok
    irRatio=$(ratio "$oursIr" "${peerInstructions[$peer]}")
    tPeer=$(ratio "$oursT" "$peerT")
    tCat=$(ratio "$oursT" "$catT")
    kbRatio=$(ratio "$oursKb" "${peerMemory[$peer]}")
    atMost "$irRatio" 0.5 || verdict=Ir
    atMost "$tPeer" 1.0 || verdict+=" time"
    atMost "$tCat" 2.0 || verdict+=" cat"
    below "$kbRatio" 1.0 || verdict+=" RSS"
    verdict=${verdict#ok }
    printf '| %-14s | %-10s | %-19s | %7s | %5s | %6s | %5s | %5s | %5s | %5s | %s |\n' \
        "$workload" "${options:-(none)}" "$peerName" "$(scaled "$oursIr" 1e-6)" "$irRatio" \
        "$(scaled "$oursT" 1000)" "$tPeer" "$tCat" "$oursKb" "$kbRatio" "$verdict"
}

lines() {  # workload  our-options  sort-options  [peer-name]
    local file=$work/$1.txt
    local sortOptions=${3:-}
    row "$1" "$2" "${4:-sort $sortOptions}" "$mirodane '<$file' $2" "sort -s --parallel=1 $sortOptions $file"
}

paragraphs() {  # workload  our-options  perl-comparison  peer-name
    local file=$work/$1
    row "$1" "$2" "$4" "$karvelin '<$file.txt' $2" "perl -00 -e 'print sort { $3 } <>' $file.lf.txt"
}

sep=$'\001'  # a byte that no input holds, so that the whole line is field 1
first='(split /\n/, $a, 2)[0]'
firstB='(split /\n/, $b, 2)[0]'

echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1); timer: $timer, $runs runs"
echo
printf '| %-14s | %-10s | %-19s | %7s | %5s | %6s | %5s | %5s | %5s | %5s | %s |\n' \
    workload options peer 'Ir (M)' Ir ms t/peer t/cat KiB RSS targets
echo '|----------------|------------|---------------------|---------|-------|--------|-------|-------|-------|-------|---------|'
lines lines_random ""
lines lines_random /D -r
lines lines_random /I -f
lines lines_random /K5,20 "-t '$sep' -k1.5,1.20" "sort -k1.5,1.20"
lines lines_sorted ""
lines lines_reversed ""
lines lines_equal /K1,10 "-t '$sep' -k1.1,1.10" "sort -k1.1,1.10"
lines lines_equal "/K1,10 /D" "-t '$sep' -k1.1,1.10 -r" "sort -k1.1,1.10 -r"
lines lines_lexical /L -f "sort -f (nearest)"
lines lines_lexical /I -f
paragraphs paras_random "" "$first cmp $firstB" "perl first line"
paragraphs paras_random /D "$firstB cmp $first" "perl first line, D"
paragraphs paras_random /I "uc($first) cmp uc($firstB)" "perl first line, uc"
paragraphs paras_single "" "$first cmp $firstB" "perl first line"
echo
echo "Ir: instructions in millions, and ours/peer; ms: median wall time, and ours/peer, ours/cat;"
echo "KiB: peak resident set, and ours/peer. targets: ok, or the measures that miss them"
echo "(Ir at most 0.5, t/peer at most 1.0, t/cat at most 2.0, RSS below 1.0)."
