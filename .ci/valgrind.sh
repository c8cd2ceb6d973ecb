#!/usr/bin/env bash
# Runs both programs of a normal build under valgrind, each on one large
# input that this script makes (the same bytes every time): mirodane sorts
# 4000 lines by a case-insensitive column key, reading and writing named
# files; karvelin sorts 3000 paragraphs by a key on their second lines in
# descending order, from standard input to standard output. Fails on any
# memory error or leak that valgrind finds, and on a run that does not
# finish its work silently.
#
# Usage: .ci/valgrind.sh BUILD_DIR    (BUILD_DIR/bin holds mirodane and karvelin)
# The programs must be linked dynamically (-DTEXTSORT_STATIC=OFF): in a
# static program valgrind cannot see malloc, so it could find no leak.
set -euo pipefail

if [[ $# -ne 1 || ! -x $1/bin/mirodane || ! -x $1/bin/karvelin ]]; then
    echo "usage: $0 BUILD_DIR (with bin/mirodane and bin/karvelin built)" >&2
    exit 2
fi
BIN=$(cd "$1/bin" && pwd)
for prog in mirodane karvelin; do
    if ! ldd "$BIN/$prog" >/dev/null 2>&1; then
        echo "$0: $BIN/$prog is linked statically; configure $1 with -DTEXTSORT_STATIC=OFF" >&2
        exit 2
    fi
done

command -v valgrind >/dev/null || bash "$(dirname "$0")/install-deps.sh" valgrind

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"  # short relative names: a file name argument keeps 79 characters
export LC_ALL=C

# Printable text from a fixed pseudo-random sequence (exact in any awk), each
# line ended by CR LF.
make_lines() {
    awk -v count="$1" 'BEGIN {
        x = 12345
        for (i = 0; i < count; i++) {
            x = (x * 16807) % 2147483647; n = x % 81
            line = ""
            for (j = 0; j < n; j++) { x = (x * 16807) % 2147483647; line = line sprintf("%c", 32 + x % 95) }
            printf "%s\r\n", line
        }
    }'
}

# Paragraphs of one to four lines, each line opened by a letter and some
# with trailing blanks; the blank lines between them hold spaces or TABs.
make_paragraphs() {
    awk -v count="$1" 'BEGIN {
        x = 54321
        for (p = 0; p < count; p++) {
            if (p > 0) { x = (x * 16807) % 2147483647; printf "%s\r\n", (x % 3 == 0 ? " \t" : "") }
            x = (x * 16807) % 2147483647; lines = 1 + x % 4
            for (l = 0; l < lines; l++) {
                x = (x * 16807) % 2147483647; line = sprintf("%c", 65 + x % 26); n = x % 60
                for (j = 0; j < n; j++) { x = (x * 16807) % 2147483647; line = line sprintf("%c", 32 + x % 95) }
                x = (x * 16807) % 2147483647
                printf "%s%s\r\n", line, (x % 4 == 0 ? "  \t" : "")
            }
        }
    }'
}

# Runs PROGRAM ARGS... under valgrind with standard input and output from
# the files named in IN and OUT; standard error must stay empty.
check_run() {
    local name=$1
    shift
    local status=0
    valgrind -q --error-exitcode=1 --leak-check=full --log-file="$WORK/$name.valgrind" \
        "$@" <"$WORK/$name.stdin" >"$WORK/$name.stdout" 2>"$WORK/$name.stderr" || status=$?
    if [[ $status -ne 0 || -s $WORK/$name.valgrind || -s $WORK/$name.stderr ]]; then
        echo "== valgrind: $name failed (exit $status)"
        cat "$WORK/$name.valgrind" "$WORK/$name.stderr"
        exit 1
    fi
}

count_lines() { grep -c $'\r$' "$1" || true; }

make_lines 4000 >"$WORK/lines.txt"
: >"$WORK/mirodane.stdin"
check_run mirodane "$BIN/mirodane" "<lines.txt" ">sorted.txt" /K3,40 /I
if [[ $(count_lines "$WORK/sorted.txt") -ne 4000 ]]; then
    echo "== valgrind: mirodane wrote $(count_lines "$WORK/sorted.txt") lines, not 4000"
    exit 1
fi

make_paragraphs 3000 >"$WORK/karvelin.stdin"
check_run karvelin "$BIN/karvelin" '/K2;1,+8' /D
separators=$(grep -c $'^\r$' "$WORK/karvelin.stdout" || true)
if [[ $separators -ne 2999 ]]; then
    echo "== valgrind: karvelin wrote $separators empty lines between paragraphs, not 2999"
    exit 1
fi
echo "valgrind: mirodane (4000 lines) and karvelin (3000 paragraphs) clean"
