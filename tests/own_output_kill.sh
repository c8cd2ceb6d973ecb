#!/usr/bin/env bash
# A file of 600000 bytes sorted onto itself ('<f' '>f'), by each sorter,
# killed with SIGTERM and with SIGKILL at random moments of the run: the
# file must always hold either its old bytes or the complete sorted text.
# After SIGTERM nothing else may be left in its directory; SIGKILL may leave
# the new file behind, never a damaged one in its place. Where a small
# tmpfs can be mounted (root), a 30000-byte file with lone CRs on a 64 KB
# tmpfs filled to its last block, and the same under `ulimit -f`, must give
# "Write error" and leave the file as it was.
#
# Usage: tests/own_output_kill.sh BIN_DIR [RUNS]    RUNS per signal and program (default 20)
#
# With TEXTSORT_BIN_DIR and TEXTSORT_RUNNER set, the Windows programs of
# that folder run through the runner (wine). They have no SIGTERM and their
# new file is ~*.tmp; a file-size limit would hold for wine itself. So they
# get SIGINT, which wine turns into Ctrl-C (exit code 255, the new file
# removed; a SIGINT that comes before wine has started the program ends
# wine itself), SIGKILL and the full tmpfs.
set -euo pipefail

BIN=$(cd "${TEXTSORT_BIN_DIR:-$1}" && pwd)
RUNS=${2:-20}
RUNNER=${TEXTSORT_RUNNER:-}
NEW_FILES='.f.*'
SIGNALS=(TERM KILL)
if [[ -n $RUNNER ]]; then
    NEW_FILES='~*.tmp'
    SIGNALS=(INT KILL)
fi

# Runs a program of BIN_DIR with the given arguments.
sorter() {
    local program=$1
    shift
    if [[ -n $RUNNER ]]; then
        "$RUNNER" "$BIN/$program.exe" "$@"
    else
        "$BIN/$program" "$@"
    fi
}
WORK=$(mktemp -d)
MOUNTED=
cleanup() {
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

kill_runs() {
    local program=$1 signal=$2 dir=$WORK/$1-$2
    mkdir -p "$dir"
    make_input "$program" >"$dir/old"
    sorter "$program" "<$dir/old" ">$dir/sorted"
    cp "$dir/old" "$dir/f"
    local span
    span=$(run_ms sorter "$program" "<$dir/f" ">$dir/f")
    span=$((span + 1))
    local killed=0 finished=0 old=0 sorted=0 leftover=0
    for ((i = 0; i < RUNS; i++)); do
        cp "$dir/old" "$dir/f"
        local delay
        delay=$(awk -v us=$((RANDOM * 1000 % (span * 1000))) 'BEGIN { printf "%.6f", us / 1000000 }')
        if [[ -n $RUNNER ]]; then
            (cd "$dir" && exec "$RUNNER" "$BIN/$program.exe" '<f' '>f') &
        else
            (cd "$dir" && exec "$BIN/$program" '<f' '>f') &
        fi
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
            fail "$program, $signal, run $i: f holds neither its old bytes nor the sorted text"
        fi
        local others
        others=$(find "$dir" -mindepth 1 -name "$NEW_FILES" | wc -l)
        if ((others > 0)); then
            leftover=$((leftover + others))
            [[ $signal == KILL ]] || fail "$program, $signal, run $i: a file was left behind"
            find "$dir" -mindepth 1 -name "$NEW_FILES" -delete
        fi
    done
    echo "$program SIG$signal: $RUNS runs of about $span ms; killed $killed, finished $finished;" \
        "old bytes $old, sorted $sorted; new files left behind $leftover"
}

for program in mirodane karvelin; do
    for signal in "${SIGNALS[@]}"; do kill_runs "$program" "$signal"; done
done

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
    for program in mirodane karvelin; do
        message=$(cd "$small" && sorter "$program" '<f' '>f' 2>&1)
        [[ $message == "${program^^}: Write error"$'\r' ]] || fail "$program on a full tmpfs said: $message"
        cmp -s "$small/f" "$WORK/f.old" || fail "$program on a full tmpfs changed the file"
        [[ $(ls -A "$small" | tr '\n' ' ') == "f filler " ]] || fail "$program on a full tmpfs left: $(ls -A "$small")"
        echo "$program on a full 64 KB tmpfs: $message"
    done
    umount "$small"
    MOUNTED=
else
    echo "skipped the full tmpfs: mounting is not permitted here"
fi

if [[ -n $RUNNER ]]; then
    echo "skipped ulimit -f: the limit would hold for wine itself"
    exit "$failed"
fi
mkdir -p "$WORK/limit"
cp "$WORK/mirodane-TERM/old" "$WORK/limit/old"
for program in mirodane karvelin; do
    cp "$WORK/$program-TERM/old" "$WORK/limit/f"
    # A shell's ulimit leaves SIGXFSZ at its default action.
    message=$(cd "$WORK/limit" && ulimit -f 100 && "$BIN/$program" '<f' '>f' 2>&1) || fail "$program under ulimit -f ended with $?"
    [[ $message == "${program^^}: Write error"$'\r' ]] || fail "$program under ulimit -f said: $message"
    cmp -s "$WORK/limit/f" "$WORK/$program-TERM/old" || fail "$program under ulimit -f changed the file"
    [[ $(ls -A "$WORK/limit" | tr '\n' ' ') == "f old " ]] || fail "$program under ulimit -f left: $(ls -A "$WORK/limit")"
    echo "$program under ulimit -f 100: $message"
done

exit "$failed"
