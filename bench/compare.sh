#!/usr/bin/env bash
# Whole-process figures of mirodane and karvelin against their peers, on the
# inputs of make_workloads, in one run:
#   - instructions: total Ir under valgrind --tool=callgrind (repeatable on
#     a shared machine);
#   - wall time: paired rounds (bench/paired_time): every round runs ours,
#     the peer and cat once each, in turn, all reading the same file on
#     standard input; the ratios are medians over the rounds;
#   - memory: the peak resident set of one run (/usr/bin/time -v).
# Peers: LC_ALL=C sort -s --parallel=1 with the equivalent key for the line
# sorter; perl reading paragraphs ($/ = "\r\n\r\n") and sorting them by the
# same first line for the paragraph sorter; cat as the floor of any filter.
# Floors of our own: a static program that only exits and a static one that
# copies standard input to standard output in 64 KB blocks, built like ours.
#
# Usage: bench/compare.sh [BUILD_DIR]     (default: build; ROUNDS=N sets the
#                                          number of paired rounds, default 200)
# Prints the load average, the table of ratios with the targets each row
# misses, the floor figure and the growth table.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${ROUNDS:-200}
mirodane=$build/bin/mirodane
karvelin=$build/bin/karvelin
for program in "$mirodane" "$karvelin"; do
    [[ -x $program ]] || { echo "compare.sh: $program is missing; build first" >&2; exit 1; }
done
for tool in valgrind /usr/bin/time perl; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# The bench tools of the build, or compiled here when it has none.
tool() {  # name  [static]
    if [[ -x $build/bin/$1 ]]; then
        echo "$build/bin/$1"
        return
    fi
    c++ -std=c++20 -O2 ${2:+-static} -o "$work/$1" "$here/$1.cpp" >&2
    echo "$work/$1"
}
paired=$(tool paired_time)
exitOnly=$(tool exit_only static)
copyBlocks=$(tool copy_blocks static)
if [[ -x $build/bin/make_workloads ]]; then
    "$build/bin/make_workloads" "$work" >/dev/null
else
    c++ -std=c++20 -O2 -o "$work/make_workloads" "$here/make_workloads.cpp" "$here/workloads.cpp"
    "$work/make_workloads" "$work" >/dev/null
fi
for n in 500 1000 2500; do head -n "$n" "$work/lines_random.txt" >"$work/lines_random_$n.txt"; done
cp "$work/lines_random.txt" "$work/lines_random_5000.txt"

# ---- Measures; a command is a word list, its input a file on standard input

# Total instructions of one run.
instructions() {  # file  command...
    local file=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" <"$file" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# Peak resident set of one run in KiB.
peakMemory() {  # file  command...
    local file=$1
    shift
    /usr/bin/time -v -o "$work/time.txt" "$@" <"$file" >/dev/null 2>&1
    awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt"
}

scaled() { awk -v n="$1" -v f="$2" 'BEGIN { printf "%.2f", n * f }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
atMost() { awk -v r="$1" -v limit="$2" 'BEGIN { exit !(r <= limit) }'; }

declare -A cachedIr cachedKb  # a peer on one input is measured once

# One row: ours against the peer and cat on one workload. The targets: Ir
# the most instructions against the peer's (or, for karvelin, an absolute
# count in millions with a trailing M), Wall the most time against the
# peer's, Cat the most time against cat's, Kb the most memory against the
# peer's; "-" for none.
row() {  # workload  options  peer-name  "our words"  "peer words"  Ir  Wall  Cat  Kb
    local workload=$1 options=$2 peerName=$3 targetIr=$6 targetWall=$7 targetCat=$8 targetKb=$9
    local file=$work/$workload.txt
    local -a ours peer
    eval "ours=($4)"
    eval "peer=($5)"
    local key="$workload|$5"
    local oursIr oursKb
    oursIr=$(instructions "$file" "${ours[@]}")
    oursKb=$(peakMemory "$file" "${ours[@]}")
    [[ -v cachedIr[$key] ]] || cachedIr[$key]=$(instructions "$file" "${peer[@]}")
    [[ -v cachedKb[$key] ]] || cachedKb[$key]=$(peakMemory "$file" "${peer[@]}")
    local -a times
    mapfile -t times < <("$paired" "$rounds" "$file" -- "${ours[@]}" -- "${peer[@]}" -- cat)
    local oursMs peerOverOurs=${times[1]#* } catOverOurs=${times[2]#* }
    oursMs=$(scaled "${times[0]% *}" 1)
    local irRatio tPeer tCat kbRatio verdict=""
    irRatio=$(ratio "$oursIr" "${cachedIr[$key]}")
    tPeer=$(awk -v r="$peerOverOurs" 'BEGIN { printf "%.2f", 1 / r }')
    tCat=$(awk -v r="$catOverOurs" 'BEGIN { printf "%.2f", 1 / r }')
    kbRatio=$(ratio "$oursKb" "${cachedKb[$key]}")
    if [[ $targetIr == *M ]]; then
        atMost "$(scaled "$oursIr" 1e-6)" "${targetIr%M}" || verdict+=" Ir"
    elif [[ $targetIr != - ]]; then
        atMost "$irRatio" "$targetIr" || verdict+=" Ir"
    fi
    [[ $targetWall == - ]] || atMost "$tPeer" "$targetWall" || verdict+=" wall"
    [[ $targetCat == - ]] || atMost "$tCat" "$targetCat" || verdict+=" cat"
    [[ $targetKb == - ]] || atMost "$kbRatio" "$targetKb" || verdict+=" RSS"
    printf '| %-14s | %-9s | %-19s | %6s | %4s | %4s | %5s | %4s | %4s | %4s | %4s | %5s | %4s | %4s | %s |\n' \
        "$workload" "${options:-(none)}" "$peerName" "$(scaled "$oursIr" 1e-6)" "$irRatio" "$targetIr" \
        "$oursMs" "$tPeer" "$targetWall" "$tCat" "$targetCat" "$oursKb" "$kbRatio" "$targetKb" "${verdict:- ok}"
}

sortCommand="sort -s --parallel=1"
lines() {  # workload  our-options  sort-options  peer-name  Ir  Wall
    row "$1" "$2" "$4" "'$mirodane' $2" "$sortCommand $3" "$5" "$6" 1.4 0.6
}

# perl sorting paragraphs by their first line; Order is the comparison of
# the two first lines $x and $y.
perlParagraphs() {
    echo "perl -e '\$/ = \"\\r\\n\\r\\n\"; my @p = <>; s/(\\r\\n)*\\z/\\r\\n\\r\\n/ for @p;" \
        "print sort { my (\$x) = \$a =~ /^(.*?)\\r/; my (\$y) = \$b =~ /^(.*?)\\r/; $1 } @p'"
}
paragraphs() {  # workload  our-options  perl-order  peer-name  Ir
    row "$1" "$2" "$4" "'$karvelin' $2" "$(perlParagraphs "$3")" "$5" - - 0.6
}

sep=$'\001'  # a byte that no input holds, so that the whole line is field 1

echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg); $rounds paired rounds"
echo
printf '| %-14s | %-9s | %-19s | %6s | %4s | %4s | %5s | %4s | %4s | %4s | %4s | %5s | %4s | %4s | %s |\n' \
    workload options peer 'Ir M' Ir/p '<=' ms t/p '<=' t/c '<=' KiB RSS '<=' misses
echo '|----------------|-----------|---------------------|--------|------|------|-------|------|------|------|------|-------|------|------|--------|'
lines lines_random "" "" "sort" 0.25 0.65
lines lines_random /D -r "sort -r" 0.25 0.65
lines lines_random /I -f "sort -f" 0.25 0.65
lines lines_random /L -f "sort -f (nearest)" 0.25 0.65
lines lines_random /K5,20 "-t '$sep' -k1.5,1.20" "sort -k1.5,1.20" 0.25 0.65
lines lines_sorted "" "" "sort" 0.35 0.75
lines lines_reversed "" "" "sort" 0.35 0.75
lines lines_equal /K1,10 "-t '$sep' -k1.1,1.10" "sort -k1.1,1.10" 0.25 0.65
lines lines_equal "/K1,10 /D" "-t '$sep' -k1.1,1.10 -r" "sort -k1.1,1.10 -r" 0.25 0.65
lines lines_lexical /L -f "sort -f (nearest)" 0.25 0.65
lines lines_lexical /I -f "sort -f" 0.25 0.65
paragraphs paras_random "" '$x cmp $y' "perl first line" 5.2M
paragraphs paras_random /D '$y cmp $x' "perl first line, D" -
paragraphs paras_random /I 'uc($x) cmp uc($y)' "perl first line, uc" -
paragraphs paras_single "" '$x cmp $y' "perl first line" -
echo
echo "Ir M: our instructions in millions; Ir/p: ours / the peer's; ms: our median wall time;"
echo "t/p, t/c: median over the rounds of our time / the peer's, / cat's; KiB: our peak"
echo "resident set; RSS: ours / the peer's; <=: the target of the column before, - for none."

# ---- The floor: how much more than our own copy program a run costs -------
mapfile -t floor < <("$paired" "$rounds" "$work/lines_random.txt" -- "$exitOnly" -- "$copyBlocks" -- "$mirodane")
exitMs=${floor[0]% *} copyMs=${floor[1]% *} oursMs=${floor[2]% *}
echo
echo "Floor on lines_random: exit-only $exitMs ms, 64 KB copy $copyMs ms, mirodane $oursMs ms;" \
    "(mirodane - exit) / (copy - exit) = $(awk -v o="$oursMs" -v e="$exitMs" -v c="$copyMs" \
        'BEGIN { printf "%.1f", (o - e) / (c - e) }') (target <= 6)"

# ---- Growth: instructions per line as the input grows ------------------------
echo
echo "| lines | mirodane Ir/line | sort Ir/line |"
echo "|-------|------------------|--------------|"
declare -A perLine
for n in 500 1000 2500 5000; do
    file=$work/lines_random_$n.txt
    ours=$(instructions "$file" "$mirodane")
    peer=$(instructions "$file" sort -s --parallel=1)
    perLine[$n]=$(awk -v i="$ours" -v n="$n" 'BEGIN { printf "%.0f", i / n }')
    printf '| %5d | %16s | %12s |\n' "$n" "${perLine[$n]}" "$(awk -v i="$peer" -v n="$n" 'BEGIN { printf "%.0f", i / n }')"
done
echo
echo "mirodane Ir/line at 5000 / at 1000: $(ratio "${perLine[5000]}" "${perLine[1000]}") (target <= 1.2)"
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
