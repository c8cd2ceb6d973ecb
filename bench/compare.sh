#!/usr/bin/env bash
# Whole-process figures of mirodane and karvelin against their peers, on the
# inputs of make_workloads and make_tie_workloads and a manual page rendered
# here, in one run:
#   - instructions: total Ir of the whole process under valgrind
#     --tool=callgrind (repeatable on a shared machine);
#   - wall time: paired rounds (bench/paired_time): every round runs ours,
#     the peer, cat and one of our floors once each, in an order shuffled
#     for every round, all reading the same file on standard input; once
#     with the output to /dev/null and once to a file on a tmpfs; the ratios
#     are medians over the rounds;
#   - memory: the peak resident set of one run (/usr/bin/time -v).
# Peers: LC_ALL=C sort -s --parallel=1 with the equivalent key for the line
# sorter; perl reading paragraphs ($/ = "\r\n\r\n") and sorting them by the
# same key line for the paragraph sorter (its instructions and memory only:
# it takes some 30 times as long, so it is left out of the paired rounds);
# cat as the floor of any filter. Floors of our own: a static program that
# only exits and a static one that copies standard input to standard output
# in 64 KB blocks, built like ours.
#
# Every command runs under env -i with the same short environment (Run
# below), so that no figure depends on the shell's variables: a static
# program's start-up reads the whole environment.
#
# Usage: bench/compare.sh [BUILD_DIR]     (default: build)
#   ROUNDS=N   paired rounds per measure (default 200; 0: instructions and
#              memory only, no wall times and no plot)
#   TMPFS=DIR  where the output file goes (default /dev/shm; must be a tmpfs)
#   PLOT=FILE  the plot of wall time against item count, SVG, or PNG when
#              FILE ends in .png (default bench/growth.svg beside this
#              script; needs gnuplot)
# Needs valgrind, /usr/bin/time and perl (Debian: valgrind, time, perl),
# for the manual page row mandoc and col (mandoc, bsdextrautils), and for
# the plot only gnuplot (gnuplot-nox). Installs nothing.
# Prints the machine and its load, the table with the targets each row
# misses, and the growth table; writes the plot.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${ROUNDS:-200}
tmpfs=${TMPFS:-/dev/shm}
plot=${PLOT:-$here/growth.svg}
mirodane=$build/bin/mirodane
karvelin=$build/bin/karvelin
for program in "$mirodane" "$karvelin"; do
    [[ -x $program ]] || { echo "compare.sh: $program is missing; build first" >&2; exit 1; }
done
for tool in valgrind /usr/bin/time perl; do
    command -v "$tool" >/dev/null ||
        { echo "compare.sh: needs $tool (Debian packages: valgrind, time, perl); installs nothing" >&2; exit 1; }
done
if ! command -v gnuplot >/dev/null; then
    echo "compare.sh: gnuplot is missing (Debian: gnuplot-nox); no plot is made" >&2
    plot=
fi
[[ $(stat -f -c %T "$tmpfs" 2>/dev/null) == tmpfs ]] ||
    { echo "compare.sh: $tmpfs is not a tmpfs; set TMPFS to one" >&2; exit 1; }

work=$(mktemp -d)
outFile=$(mktemp "$tmpfs/compare.XXXXXX")
trap 'rm -rf "$work" "$outFile"' EXIT
export LC_ALL=C
# The one environment of every measured command.
run=(env -i PATH=/usr/bin:/bin LC_ALL=C)

# The bench tools of the build, or compiled here when it has none.
tool() {  # name  [static]  [more sources]
    if [[ -x $build/bin/$1 ]]; then
        echo "$build/bin/$1"
        return
    fi
    local name=$1 static=${2:-}
    shift 2 || shift $#
    c++ -std=c++20 -O2 ${static:+-static} -o "$work/$name" "$here/$name.cpp" "$@" >&2
    echo "$work/$name"
}
paired=$(tool paired_time)
exitOnly=$(tool exit_only static)
copyBlocks=$(tool copy_blocks static)
"$(tool make_workloads "" "$here/workloads.cpp")" "$work" >/dev/null
"$(tool make_tie_workloads "" "$here/workloads.cpp")" "$work"
counts="100 500 1000 2500 5000"
for n in $counts; do head -n "$n" "$work/lines_random.txt" >"$work/lines_random_$n.txt"; done
cp "$work/paras_short.txt" "$work/paras_short_5000.txt"
cp "$work/paras_shared.txt" "$work/paras_shared_5000.txt"
: >"$work/empty.txt"

# A real manual page as CR LF lines: the shell's, else our own two pages,
# rendered as plain text, at most 5000 lines.
manual=/usr/share/man/man1/bash.1.gz
[[ -r $manual ]] || manual="$here/../man/mirodane.1 $here/../man/karvelin.1"
haveManual=
if command -v mandoc >/dev/null && command -v col >/dev/null; then
    # awk reads to the end, so that nothing before it dies of a closed pipe.
    for page in $manual; do mandoc -T ascii "$page"; done | col -b | awk 'NR <= 5000 { print $0 "\r" }' \
        >"$work/lines_manual.txt"
    haveManual=yes
else
    echo "compare.sh: mandoc or col is missing (Debian: mandoc, bsdextrautils); no manual page row" >&2
fi

# ---- Measures; a command is a word list, its input a file on standard input

# Total instructions of one run.
instructions() {  # file  command...
    local file=$1
    shift
    "${run[@]}" valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" <"$file" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# Peak resident set of one run in KiB.
peakMemory() {  # file  command...
    local file=$1
    shift
    "${run[@]}" /usr/bin/time -v -o "$work/time.txt" "$@" <"$file" >/dev/null 2>&1
    awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt"
}

# Paired wall times: per command a line "median-ms median-ratio-to-the-first".
wall() {  # output  file  command -- command ...
    local output=$1 file=$2
    shift 2
    "${run[@]}" "$paired" -o "$output" "$rounds" "$file" -- "$@"
}

# Figures are kept to four places and shown to two, so that a target is
# judged on the figure itself, not on its rounding.
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }
show() { if [[ $1 == - ]]; then echo -; else printf '%.2f' "$1"; fi; }
atMost() { awk -v r="$1" -v limit="$2" 'BEGIN { exit !(r <= limit) }'; }

declare -A cachedIr cachedKb  # a peer on one input is measured once

# One row: ours against the peer, cat and the floors on one workload.
# Targets: Ir, the most instructions against the peer's, or an absolute
# count in millions with a trailing M; Kb, the most memory against the
# peer's; Wall, the class of wall targets: "random" (at most 0.5 of the
# peer's time, 1.0 of cat's and 1.3 of the copy program's), "paras" (at
# most 1.0 of cat's) or "-" (none). The time targets hold for both outputs.
# "-" for none. The paragraph sorter's peer is not timed.
row() {  # workload  options  peer-name  our-program  "peer words"  Ir  Kb  Wall
    local workload=$1 options=$2 peerName=$3 targetIr=$6 targetKb=$7 class=$8
    local file=$work/$workload.txt
    local -a words ours peer timed
    read -r -a words <<<"$options"
    ours=("$4" ${words[@]+"${words[@]}"})
    eval "peer=($5)"
    local key="$workload|$5"
    local oursIr oursKb
    oursIr=$(instructions "$file" "${ours[@]}")
    oursKb=$(peakMemory "$file" "${ours[@]}")
    [[ -v cachedIr[$key] ]] || cachedIr[$key]=$(instructions "$file" "${peer[@]}")
    [[ -v cachedKb[$key] ]] || cachedKb[$key]=$(peakMemory "$file" "${peer[@]}")

    local peerTimed=yes
    [[ $4 == "$karvelin" ]] && peerTimed=
    timed=("${ours[@]}")
    [[ -z $peerTimed ]] || timed+=(-- "${peer[@]}")
    local nullMs=- tmpMs=- nullPeer=- tmpPeer=- nullCat=- tmpCat=- overCopy=- overExit=-
    if ((rounds > 0)); then
        local -a null tmp
        mapfile -t null < <(wall /dev/null "$file" "${timed[@]}" -- cat -- "$exitOnly")
        mapfile -t tmp < <(wall "$outFile" "$file" "${timed[@]}" -- cat -- "$copyBlocks")
        nullMs=${null[0]% *}
        tmpMs=${tmp[0]% *}
        if [[ -n $peerTimed ]]; then
            nullPeer=$(calc "1 / ${null[1]#* }")
            tmpPeer=$(calc "1 / ${tmp[1]#* }")
        fi
        nullCat=$(calc "1 / ${null[-2]#* }")
        tmpCat=$(calc "1 / ${tmp[-2]#* }")
        overCopy=$(calc "1 / ${tmp[-1]#* }")
        overExit=$(calc "$nullMs - ${null[-1]% *}")
    fi

    local irM irRatio kbRatio misses="" wallTargets=-
    irM=$(calc "$oursIr * 1e-6")
    irRatio=$(calc "$oursIr / ${cachedIr[$key]}")
    kbRatio=$(calc "$oursKb / ${cachedKb[$key]}")
    if [[ $targetIr == *M ]]; then
        atMost "$irM" "${targetIr%M}" || misses+=" Ir"
    elif [[ $targetIr != - ]]; then
        atMost "$irRatio" "$targetIr" || misses+=" Ir"
    fi
    [[ $targetKb == - ]] || atMost "$kbRatio" "$targetKb" || misses+=" RSS"
    if ((rounds == 0)); then
        :
    elif [[ $class == random ]]; then
        wallTargets="p 0.5, c 1.0, copy 1.3"
        atMost "$nullPeer" 0.5 || misses+=" t/p"
        atMost "$tmpPeer" 0.5 || misses+=" t/p-file"
        atMost "$nullCat" 1.0 || misses+=" t/c"
        atMost "$tmpCat" 1.0 || misses+=" t/c-file"
        atMost "$overCopy" 1.3 || misses+=" copy"
    elif [[ $class == paras ]]; then
        wallTargets="c 1.0"
        atMost "$nullCat" 1.0 || misses+=" t/c"
        atMost "$tmpCat" 1.0 || misses+=" t/c-file"
    fi
    printf '| %-17s | %-9s | %-19s | %5s | %4s | %4s | %4s | %4s | %4s | %5s | %4s | %4s | %5s | %5s | %4s | %4s | %4s | %-22s | %s |\n' \
        "$workload" "${options:-(none)}" "$peerName" "$(show "$irM")" "$(show "$irRatio")" "$targetIr" "$oursKb" \
        "$(show "$kbRatio")" "$targetKb" "$(show "$nullMs")" "$(show "$nullPeer")" "$(show "$nullCat")" \
        "$(show "$overExit")" "$(show "$tmpMs")" "$(show "$tmpPeer")" "$(show "$tmpCat")" "$(show "$overCopy")" \
        "$wallTargets" "${misses:- met}"
}

sortCommand="sort -s --parallel=1"
lines() {  # workload  our-options  sort-options  peer-name  Ir  Wall
    row "$1" "$2" "$4" "$mirodane" "$sortCommand $3" "$5" 0.5 "$6"
}

# perl sorting paragraphs by a key taken from each paragraph; Key is a
# pattern whose first group is the key, Order the comparison of the two
# keys $x and $y (an absent key is the empty string, which sorts first).
perlParagraphs() {  # key  order
    echo "perl -e 'use sort \"stable\"; \$/ = \"\\r\\n\\r\\n\"; my @p = <>; s/(\\r\\n)*\\z/\\r\\n\\r\\n/ for @p;" \
        "print sort { my (\$x) = \$a =~ /$1/; my (\$y) = \$b =~ /$1/; $2 } @p'"
}
firstLine='^([^\r]*)'
twoLines='^([^\r]*(?:\r\n[^\r]*)?)'
secondLineTen='^[^\r]*\r\n([^\r]{0,10})'
paragraphs() {  # workload  our-options  key  perl-order  peer-name  Ir  Wall
    row "$1" "$2" "$5" "$karvelin" "$(perlParagraphs "$3" "$4")" "$6" 0.5 "$7"
}

sep=$'\001'  # a byte that no input holds, so that the whole line is field 1

echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "Commit: $(git -C "$here" describe --always --dirty 2>/dev/null || echo unknown); output file on $tmpfs"
echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg); $rounds paired rounds"
echo
printf '| %-17s | %-9s | %-19s | %5s | %4s | %4s | %4s | %4s | %4s | %5s | %4s | %4s | %5s | %5s | %4s | %4s | %4s | %-22s | %s |\n' \
    workload options peer 'Ir M' Ir/p '<=' KiB RSS '<=' ms t/p t/c -exit 'ms f' t/p t/c copy 'wall <=' result
echo '|-------------------|-----------|---------------------|-------|------|------|------|------|------|-------|------|------|-------|-------|------|------|------|------------------------|--------|'
lines lines_random "" "" "sort" 0.25 random
lines lines_random /D -r "sort -r" 0.25 random
lines lines_random /I -f "sort -f" 0.25 random
lines lines_random /L -f "sort -f (nearest)" 0.25 random
lines lines_random /K5,20 "-t '$sep' -k1.5,1.20" "sort -k1.5,1.20" 0.25 random
lines lines_random_2500 "" "" "sort" 0.25 random
lines lines_sorted "" "" "sort" 0.3 -
lines lines_reversed "" "" "sort" 0.3 -
lines lines_identical "" "" "sort" 0.3 -
lines lines_equal /K1,10 "-t '$sep' -k1.1,1.10" "sort -k1.1,1.10" 0.25 -
lines lines_equal "/K1,10 /D" "-t '$sep' -k1.1,1.10 -r" "sort -k1.1,1.10 -r" 0.25 -
lines lines_prefix "" "" "sort" 0.25 -
lines lines_lexical /L -f "sort -f (nearest)" 0.25 -
lines lines_lexical /I -f "sort -f" 0.25 -
lines lines_organ "" "" "sort" 0.3 -
lines lines_staircase "" "" "sort" 0.25 -
[[ -z $haveManual ]] || lines lines_manual "" "" "sort" 0.25 -
lines lines_indented "" "" "sort" 0.25 -
lines lines_words "" "" "sort" 0.25 -
paragraphs paras_short "" "$firstLine" '$x cmp $y' "perl first line" 2.0M paras
paragraphs paras_short /I "$firstLine" 'uc($x) cmp uc($y)' "perl first line, uc" 2.0M paras
paragraphs paras_short '/K2;1,10' "$secondLineTen" '$x cmp $y' "perl line 2, 1-10" 2.0M paras
paragraphs paras_random "" "$firstLine" '$x cmp $y' "perl first line" - -
paragraphs paras_random /D "$firstLine" '$y cmp $x' "perl first line, D" - -
paragraphs paras_single "" "$firstLine" '$x cmp $y' "perl first line" - -
paragraphs paras_shared "" "$firstLine" '$x cmp $y' "perl first line" - -
paragraphs paras_shared /K1,2 "$twoLines" '$x cmp $y' "perl lines 1-2" - -
echo
echo "Ir M: our instructions in millions; Ir/p: ours / the peer's; KiB: our peak resident"
echo "set; RSS: ours / the peer's; <=: the target of the column before, - for none."
echo "Output to /dev/null: ms, our median wall time; t/p, t/c: median over the rounds of"
echo "our time / the peer's, / cat's; -exit: our median minus the exit-only program's, ms."
echo "Output to a file on a tmpfs: ms f, t/p, t/c as before; copy: median of our time /"
echo "the 64 KB copy program's. wall <=: the most t/p (p), t/c (c) and copy may be, on"
echo "both outputs. result: met, or the targets missed (-file: on the tmpfs output)."

# ---- Keys over two lines whose first lines are all the same --------------
# karvelin on paras_shared_N with the default key and with keys over the
# first two lines: the whole lines, and their first 20 columns.
echo
echo "| paragraphs | default Ir M | /K1,2 Ir M | /K1,2 / default | /K1,2;1,20 Ir M | /K1,2;1,20 / default |"
echo "|------------|--------------|------------|-----------------|-----------------|----------------------|"
declare -A perShared
karvelinStart=$(instructions "$work/empty.txt" "$karvelin")
for n in 1000 2500 5000; do
    file=$work/paras_shared_$n.txt
    plainIr=$(instructions "$file" "$karvelin")
    twoIr=$(instructions "$file" "$karvelin" /K1,2)
    columnsIr=$(instructions "$file" "$karvelin" '/K1,2;1,20')
    perShared[$n]=$(calc "($twoIr - $karvelinStart) / $n")
    printf '| %10d | %12.2f | %10.2f | %15.2f | %15.2f | %20.2f |\n' "$n" "$(calc "$plainIr * 1e-6")" \
        "$(calc "$twoIr * 1e-6")" "$(calc "$twoIr / $plainIr")" "$(calc "$columnsIr * 1e-6")" \
        "$(calc "$columnsIr / $plainIr")"
done
twoAt5000=$(calc "$twoIr / $plainIr")
if atMost "$twoAt5000" 1.5; then twoResult=met; else twoResult=missed; fi
echo
echo "/K1,2 against the default key at 5000 paragraphs (target <= 1.5): $(show "$twoAt5000") $twoResult"

# ---- Growth: instructions per item and wall time as the input grows --------
# Per item: the instructions of a run less those of a run on an empty
# input (the start-up and the end), over the items.
echo
echo "| items | mirodane Ir/line | sort Ir/line | karvelin Ir/para | karvelin /K1,2 Ir/para, shared | mirodane ms | sort ms | cat ms |"
echo "|-------|------------------|--------------|------------------|--------------------------------|-------------|---------|--------|"
declare -A perLine perPara
mirodaneStart=$(instructions "$work/empty.txt" "$mirodane")
sortStart=$(instructions "$work/empty.txt" sort -s --parallel=1)
plotData=""
for n in $counts; do
    file=$work/lines_random_$n.txt
    linesIr=$(instructions "$file" "$mirodane")
    sortIr=$(instructions "$file" sort -s --parallel=1)
    parasIr=$(instructions "$work/paras_short_$n.txt" "$karvelin")
    perLine[$n]=$(calc "($linesIr - $mirodaneStart) / $n")
    perPara[$n]=$(calc "($parasIr - $karvelinStart) / $n")
    shared=-
    [[ ! -v perShared[$n] ]] || shared=$(printf '%.0f' "${perShared[$n]}")
    times=("- -" "- -" "- -")
    if ((rounds > 0)); then
        mapfile -t times < <(wall /dev/null "$file" "$mirodane" -- sort -s --parallel=1 -- cat |
            awk '{ printf "%.3f %s\n", $1, $2 }')
    fi
    printf '| %5d | %16.0f | %12.0f | %16.0f | %30s | %11s | %7s | %6s |\n' "$n" "${perLine[$n]}" \
        "$(calc "($sortIr - $sortStart) / $n")" "${perPara[$n]}" "$shared" "${times[0]% *}" "${times[1]% *}" \
        "${times[2]% *}"
    plotData+="$n ${times[0]% *} ${times[1]% *} ${times[2]% *}"$'\n'
done
echo
growth() {  # per-item-at-5000  per-item-at-1000
    local r
    r=$(calc "$1 / $2")
    if atMost "$r" 1.05; then echo "$(show "$r") met"; else echo "$(show "$r") missed"; fi
}
echo "Ir per item at 5000 / at 1000, start-up subtracted (target <= 1.05): mirodane" \
    "$(growth "${perLine[5000]}" "${perLine[1000]}"), karvelin $(growth "${perPara[5000]}" "${perPara[1000]}")," \
    "karvelin /K1,2 shared $(growth "${perShared[5000]}" "${perShared[1000]}")"
echo "Start-up (an empty input): mirodane $mirodaneStart, karvelin $karvelinStart, sort $sortStart instructions"
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# ---- The plot of the growth table's wall times ------------------------------
if [[ -n $plot ]] && ((rounds > 0)); then
    terminal=svg
    [[ $plot != *.png ]] || terminal=pngcairo
    gnuplot <<EOF
set terminal $terminal size 640,400 font "sans,12"
set output "$plot"
set termoption noenhanced
set title "Wall time against line count (lines_random, output to /dev/null)"
set xlabel "lines"
set ylabel "median wall time, ms"
set key left top
set yrange [0:*]
set grid
\$data << EOD
${plotData%$'\n'}
EOD
plot \$data using 1:3 with linespoints title "sort -s --parallel=1", \
     \$data using 1:2 with linespoints title "mirodane", \
     \$data using 1:4 with linespoints title "cat"
EOF
    echo "Plot: $plot"
fi
