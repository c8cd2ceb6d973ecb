#!/usr/bin/env bash
# A file of 600000 bytes sorted onto itself ('<f' '>f'), by each sorter,
# killed at random moments of the run: with SIGTERM, SIGINT, SIGQUIT,
# SIGUSR1, SIGALRM, the signals of a broken pipe and of a crash sent by
# kill (PIPE, SEGV, BUS, FPE, ILL, TRAP, SYS, ABRT) and SIGKILL while it is
# replaced by a new file, and with
# SIGTERM and SIGINT while a second hard link has it rewritten in place. The
# file must always hold either its old bytes or the complete sorted text.
# After any signal but SIGKILL nothing else may be left in its directory;
# SIGKILL may leave the new file behind, never a damaged one in its place.
# Pairs of runs started together on one file, by either route, must leave
# the sorted text, never a mix of the two. A name swapped between a file of
# its own and a symlink to the input, while a run opens it as its output,
# must never empty the input. Where a small tmpfs can be mounted (root), a
# 30000-byte file with lone CRs on a 64 KB tmpfs filled to its last block,
# by either route, and the same under `ulimit -f`, must give "Write error"
# and leave the file as it was.
#
# Usage: tests/own_output_kill.sh BIN_DIR [RUNS [PAIRS [SWAPS]]]
#   RUNS per signal, route and program (default 20), PAIRS of concurrent
#   runs per route and program (default 10), SWAPS runs of the name-swap
#   race per program (default 100)
#
# With TEXTSORT_BIN_DIR and TEXTSORT_RUNNER set, the programs of that folder
# run through the runner: qemu for another processor's build, checked as the
# native one, or wine for the Windows programs (.exe). These have no SIGTERM
# and their new file is ~*.tmp; a file-size limit would hold for wine itself.
# So they get SIGINT, which wine turns into Ctrl-C (exit code 255, the new
# file removed; a SIGINT that comes before wine has started the program ends
# wine itself), SIGKILL and the full tmpfs.
set -euo pipefail
# The crash signals would otherwise leave core files, and in a sanitizer
# build meet the sanitizer's own handlers, which can hang when a signal
# comes while it starts.
ulimit -c 0
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"

BIN=$(cd "${TEXTSORT_BIN_DIR:-$1}" && pwd)
RUNS=${2:-20}
PAIRS=${3:-10}
SWAPS=${4:-100}
runner=()
if [[ -n ${TEXTSORT_RUNNER:-} ]]; then runner=("$TEXTSORT_RUNNER"); fi
WINDOWS=
EXE=
NEW_FILES='.f.*'
SIGNALS=(TERM INT QUIT USR1 ALRM PIPE SEGV BUS FPE ILL TRAP SYS ABRT KILL)
IN_PLACE_SIGNALS=(TERM INT)
if [[ ${TEXTSORT_RUNNER:-} == *qemu* ]]; then
    # qemu-user takes a crash signal sent to it for a fault of its own and
    # may die of it before the program sees it.
    SIGNALS=(TERM INT QUIT USR1 ALRM PIPE ABRT KILL)
    echo "under qemu: the crash signals (SEGV BUS FPE ILL TRAP SYS) are left out; qemu keeps them for itself"
fi
if [[ -f $BIN/mirodane.exe ]]; then
    WINDOWS=yes
    EXE=.exe
    NEW_FILES='~*.tmp'
    SIGNALS=(INT KILL)
    IN_PLACE_SIGNALS=(INT)
fi

# Runs a program of BIN_DIR with the given arguments.
sorter() {
    local program=$1
    shift
    "${runner[@]}" "$BIN/$program$EXE" "$@"
}
WORK=$(mktemp -d)
MOUNTED=
MAIN=$BASHPID
# Only the script itself cleans up: a signal meant for a run that reaches
# its subshell before the exec must not run this there.
cleanup() {
    [[ $BASHPID == "$MAIN" ]] || return 0
    if [[ -n $MOUNTED ]]; then umount "$MOUNTED" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
failed=0

fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# Lines of 118 characters (mirodane), or one-line paragraphs of 238
# characters with an empty line between (karvelin): 600000 bytes either way,
# within the item memory.
make_input() {
    awk -v program="$1" 'BEGIN {
        srand(7)
        width = program == "mirodane" ? 118 : 238
        count = program == "mirodane" ? 5000 : 2480
        for (i = 0; i < count; i++) {
            line = sprintf("%09d", int(rand() * 1000000000))
            while (length(line) < width) line = line "x"
            printf "%s\r\n", line
            if (program == "karvelin") printf "\r\n"
        }
    }'
}

# Milliseconds of one undisturbed run.
run_ms() {
    local start end
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

# A directory for PROGRAM with old (the input), sorted (its sorted text)
# and f; for the route in place, f has a second link.
prepare() {
    local program=$1 route=$2 dir=$3
    mkdir -p "$dir"
    make_input "$program" >"$dir/old"
    (cd "$dir" && sorter "$program" '<old' '>sorted')
    cp "$dir/old" "$dir/f"
    if [[ $route == in-place ]]; then ln -f "$dir/f" "$WORK/link-$program-$(basename "$dir")"; fi
}

# Whether f holds its old bytes or the sorted text.
intact() {
    local dir=$1
    cmp -s "$dir/f" "$dir/old" || cmp -s "$dir/f" "$dir/sorted"
}

# Puts the old bytes back into f, keeping its inode and links.
restore() { cat "$1/old" >"$1/f"; }

kill_runs() {
    local program=$1 signal=$2 route=$3 dir=$WORK/$1-$2-$3
    prepare "$program" "$route" "$dir"
    local span
    span=$(run_ms sorter "$program" "<$dir/f" ">$dir/f")
    span=$((span + 1))
    local killed=0 finished=0 old=0 sorted=0 leftover=0
    for ((i = 0; i < RUNS; i++)); do
        restore "$dir"
        local delay
        delay=$(awk -v us=$((RANDOM * 1000 % (span * 1000))) 'BEGIN { printf "%.6f", us / 1000000 }')
        # A job of a script starts with SIGINT and SIGQUIT ignored, which
        # the program keeps; these runs start with every signal at its
        # default, as from a terminal.
        (cd "$dir" && exec env --default-signal "${runner[@]}" "$BIN/$program$EXE" '<f' '>f') &
        local pid=$!
        sleep "$delay"
        kill "-$signal" "$pid" 2>/dev/null || true
        local status=0
        wait "$pid" 2>/dev/null || status=$?
        case $status in
            0) finished=$((finished + 1)) ;;
            $((128 + $(kill -l "$signal")))) killed=$((killed + 1)) ;;
            255) if [[ $signal == INT ]]; then killed=$((killed + 1)); else fail "$program, $signal, run $i: ended with 255"; fi ;;
            *) fail "$program, $signal, run $i: ended with $status" ;;
        esac
        if cmp -s "$dir/f" "$dir/old"; then
            old=$((old + 1))
        elif cmp -s "$dir/f" "$dir/sorted"; then
            sorted=$((sorted + 1))
        else
            fail "$program, $signal, $route, run $i: f holds neither its old bytes nor the sorted text"
        fi
        local others
        others=$(find "$dir" -mindepth 1 -name "$NEW_FILES" | wc -l)
        if ((others > 0)); then
            leftover=$((leftover + others))
            [[ $signal == KILL ]] || fail "$program, $signal, run $i: a file was left behind"
            find "$dir" -mindepth 1 -name "$NEW_FILES" -delete
        fi
    done
    echo "$program SIG$signal, $route: $RUNS runs of about $span ms; killed $killed, finished $finished;" \
        "old bytes $old, sorted $sorted; new files left behind $leftover"
}

# Two runs at once on one file: the one that comes second waits for the
# first, and sorts its sorted text again.
concurrent_pairs() {
    local program=$1 route=$2 dir=$WORK/$1-pairs-$2
    prepare "$program" "$route" "$dir"
    local mixed=0
    for ((i = 0; i < PAIRS; i++)); do
        restore "$dir"
        (cd "$dir" && sorter "$program" '<f' '>f') &
        local first=$!
        (cd "$dir" && sorter "$program" '<f' '>f') &
        local second=$!
        wait "$first" || fail "$program, pair $i, $route: the first run ended with $?"
        wait "$second" || fail "$program, pair $i, $route: the second run ended with $?"
        if ! cmp -s "$dir/f" "$dir/sorted"; then
            mixed=$((mixed + 1))
            fail "$program, pair $i, $route: f does not hold the sorted text"
        fi
    done
    echo "$program, $PAIRS pairs of runs at once, $route: mixed $mixed"
}

# Another process swaps the output's name between a file of its own and a
# symlink to the input, as fast as it can, while the runs go on.
swap_race() {
    local program=$1 dir=$WORK/$1-swap
    prepare "$program" replace "$dir"
    (
        cd "$dir"
        while :; do
            : >plain.new && mv -f plain.new out
            ln -sf f out.new && mv -Tf out.new out
        done
    ) 2>/dev/null &
    local swapper=$!
    local emptied=0 sorted=0
    for ((i = 0; i < SWAPS; i++)); do
        (cd "$dir" && sorter "$program" '<f' '>out' >/dev/null 2>&1) || true
        if ! intact "$dir"; then
            emptied=$((emptied + 1))
            fail "$program, swap race, run $i: the input holds neither its old bytes nor the sorted text"
            restore "$dir"
        elif cmp -s "$dir/f" "$dir/sorted"; then
            sorted=$((sorted + 1))
            restore "$dir"
        fi
    done
    kill "$swapper"
    wait "$swapper" 2>/dev/null || true
    echo "$program, $SWAPS runs while the output's name is swapped: input damaged $emptied, sorted through the symlink $sorted"
}

for program in mirodane karvelin; do
    for signal in "${SIGNALS[@]}"; do kill_runs "$program" "$signal" replace; done
    for signal in "${IN_PLACE_SIGNALS[@]}"; do kill_runs "$program" "$signal" in-place; done
    concurrent_pairs "$program" replace
    concurrent_pairs "$program" in-place
    if [[ -z $WINDOWS ]]; then swap_race "$program"; fi
done
if [[ -n $WINDOWS ]]; then echo "skipped the swap race: wine has no symlinks of its own to swap"; fi

# The full small file system and the file-size limit.
small=$WORK/small
mkdir -p "$small"
if [[ $(id -u) -eq 0 ]] && mount -t tmpfs -o size=64k tmpfs "$small" 2>/dev/null; then
    MOUNTED=$small
    awk 'BEGIN { srand(3); while (n < 30000) { s = sprintf("%08d", int(rand() * 100000000)) "\r"; printf "%s", s; n += length(s) } }' |
        head -c 30000 >"$small/f"
    cp "$small/f" "$WORK/f.old"
    dd if=/dev/zero of="$small/filler" bs=4096 2>/dev/null || true
    dd if=/dev/zero of="$small/filler" bs=1 oflag=append conv=notrunc 2>/dev/null || true
    for route in replace in-place; do
        if [[ $route == in-place ]]; then ln "$small/f" "$small/link"; fi
        for program in mirodane karvelin; do
            message=$(cd "$small" && sorter "$program" '<f' '>f' 2>&1)
            [[ $message == "${program^^}: Write error"$'\r' ]] || fail "$program on a full tmpfs, $route, said: $message"
            cmp -s "$small/f" "$WORK/f.old" || fail "$program on a full tmpfs, $route, changed the file"
            left=$(ls -A "$small" | tr '\n' ' ')
            [[ $left == "f filler " || $left == "f filler link " ]] ||
                fail "$program on a full tmpfs, $route, left: $left"
            echo "$program on a full 64 KB tmpfs, $route: $message"
        done
    done
    umount "$small"
    MOUNTED=
else
    echo "skipped the full tmpfs: mounting is not permitted here"
fi

if [[ -n $WINDOWS ]]; then
    echo "skipped ulimit -f: the limit would hold for wine itself"
    exit "$failed"
fi
mkdir -p "$WORK/limit"
cp "$WORK/mirodane-TERM-replace/old" "$WORK/limit/old"
for program in mirodane karvelin; do
    cp "$WORK/$program-TERM-replace/old" "$WORK/limit/f"
    # A shell's ulimit leaves SIGXFSZ at its default action.
    message=$(cd "$WORK/limit" && ulimit -f 100 && sorter "$program" '<f' '>f' 2>&1) || fail "$program under ulimit -f ended with $?"
    [[ $message == "${program^^}: Write error"$'\r' ]] || fail "$program under ulimit -f said: $message"
    cmp -s "$WORK/limit/f" "$WORK/$program-TERM-replace/old" || fail "$program under ulimit -f changed the file"
    [[ $(ls -A "$WORK/limit" | tr '\n' ' ') == "f old " ]] || fail "$program under ulimit -f left: $(ls -A "$WORK/limit")"
    echo "$program under ulimit -f 100: $message"
    # A separate output is cut at the limit, and the run says so.
    message=$(cd "$WORK/limit" && ulimit -f 100 && sorter "$program" '<f' '>out' 2>&1) || fail "$program under ulimit -f, to another file, ended with $?"
    [[ $message == "${program^^}: Write error"$'\r' ]] || fail "$program under ulimit -f, to another file, said: $message"
    rm -f "$WORK/limit/out"
    echo "$program under ulimit -f 100, to another file: $message"
done

exit "$failed"
