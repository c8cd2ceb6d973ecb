#!/usr/bin/env bash
# Runs every command of the EXAMPLES sections of man/mirodane.1 and
# man/karvelin.1 exactly as the pages show it, and checks that it does what
# the page says: the bytes it writes to standard output and standard error,
# the files it leaves behind, its exit status.
#
# Usage: tests/man_examples.sh BIN_DIR
#   BIN_DIR holds the built mirodane and karvelin; it is put first on PATH.
#   TEXTSORT_BIN_DIR, when set, names another folder of programs to check,
#   and TEXTSORT_RUNNER the program that runs them (wine for mirodane.exe
#   and karvelin.exe): each page's command then starts them through it.
#
# Each example runs in bash in a fresh temporary directory that holds the
# input files of its page. A command listed here that is not on its page, and
# a command on a page that has no check here, both count as failures, so the
# pages and this script cannot drift apart unnoticed.
set -u -o pipefail

if [[ $# -ne 1 || ! -d $1 ]]; then
    echo "usage: $0 BIN_DIR" >&2
    exit 2
fi
BIN_DIR=$(cd "${TEXTSORT_BIN_DIR:-$1}" && pwd)
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MAN_DIR=$ROOT/man

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The commands find the programs by their names: the built ones, or small
# scripts that start the Windows programs through the runner.
RUN_DIR=$BIN_DIR
if [[ -n ${TEXTSORT_RUNNER:-} ]]; then
    RUN_DIR=$WORK/bin
    mkdir -p "$RUN_DIR"
fi
for prog in mirodane karvelin; do
    program=$BIN_DIR/$prog
    [[ -f $program.exe ]] && program=$program.exe
    if [[ ! -x $program ]]; then
        echo "$0: $program is missing" >&2
        exit 2
    fi
    if [[ -n ${TEXTSORT_RUNNER:-} ]]; then
        printf '#!/bin/bash\nexec %q %q "$@"\n' "$TEXTSORT_RUNNER" "$program" > "$RUN_DIR/$prog"
        chmod +x "$RUN_DIR/$prog"
    fi
done
export PATH="$RUN_DIR:$PATH"

passed=0
failed=0

# Turns the roff escapes used in the pages' examples into plain text; the
# quote strings \*Q and \*q are apostrophes here.
unroff() {
    sed -e 's/\\(aq/'"'"'/g' -e 's/\\(ga/`/g' -e 's/\\-/-/g' \
        -e 's/\\&//g' -e 's/\\e/\\/g' -e 's/\\\*[Qq]/'"'"'/g'
}

# The commands of a page: every line of an .EX/.EE block in its EXAMPLES,
# but for those of the Windows manual (in ".if \n[windows]" blocks).
page_commands() {
    awk '/^\.SH / { ex = ($0 ~ /^\.SH EXAMPLES/) }
         /^\.if \\n\[windows\]/ { windows = 1 }
         /^\.\\\}/ { windows = 0 }
         windows { next }
         ex && /^\.EX/ { inblock = 1; next }
         ex && /^\.EE/ { inblock = 0; next }
         ex && inblock { print }' "$MAN_DIR/$1.1" | unroff
}

# The help text as a page shows it, written with CR LF line ends.
page_help_text() {
    awk '/^\.\\" begin help text/ { on = 1; next }
         /^\.\\" end help text/ { on = 0 }
         on && !/^\.(EX|EE)/ { print }' "$MAN_DIR/$1.1" |
        unroff | sed 's/$/\r/'
}

# The input files that the examples of a page use, made in the current
# directory.
make_files_mirodane() {
    printf 'delta\r\nCharlie\r\nalpha\r\nBravo\r\n' > names.txt
    printf 'S 0031 Miller\r\nA 0007 Adams\r\nS 0120 Baker\r\nA 0042 Clark\r\n' > staff.txt
    printf 'b2\r\nB1\r\n_x\r\n10\r\na\r\n' > words.txt
    # Mixed line ends: a CR that is there must not be doubled into a line end.
    printf 'pear\r\nfig\napple\n' > notes.txt
}

ADDR_SMITH='Smith, Anna\r\n12 Elm Street\r\n40210 Appleton\r\n'
ADDR_BROWN='Brown, Carl\r\n7 Oak Road\r\n80331 Lakeside\r\n'
ADDR_JONES='Jones, Mary\r\n3 Pine Lane\r\n10115 Riverside\r\n'
BOOK_WINTER='Winter Roads\r\nHalloran\r\n2008\r\n'
BOOK_SALT='Salt and Iron\r\nHalloran\r\n2005\r\n'
BOOK_GLASS='The Glass Orchard\r\nBexley\r\n1965\r\n'

make_files_karvelin() {
    printf %b "$ADDR_SMITH\\r\\n$ADDR_BROWN\\r\\n$ADDR_JONES" > addr.txt
    printf %b "$BOOK_WINTER\\r\\n$BOOK_SALT\\r\\n$BOOK_GLASS" > books.txt
    printf '\nzebra notes   \r\n  indented line\n\n   \n\napple notes\r\nsecond line\n\n' > notes.txt
}

# example PAGE COMMAND: starts one check. The expect_* calls that follow
# describe the result (by default: nothing on standard output or standard
# error, exit status 0); done runs the command and judges it.
example() {
    page=$1
    command=$2
    expected=$WORK/expected
    rm -rf "$expected"
    mkdir -p "$expected/files"
    : > "$expected/stdout"
    : > "$expected/stderr"
    expected_status=0
    absent=()
    checked+=("$page"$'\t'"$command")
}

expect_stdout() { printf %b "$1" > "$expected/stdout"; }
expect_stderr() { printf %b "$1" > "$expected/stderr"; }
expect_status() { expected_status=$1; }
expect_file() { printf %b "$2" > "$expected/files/$1"; }
expect_file_help() { page_help_text "$page" > "$expected/files/$1"; }
expect_no_file() { absent+=("$1"); }

done_example() {
    local dir problems=() name
    dir=$(mktemp -d "$WORK/run.XXXXXX")
    if ! page_commands "$page" | grep -qxF -- "$command"; then
        problems+=("command is not among the examples of $page.1")
    fi
    (cd "$dir" && "make_files_$page")
    (cd "$dir" && timeout 20 bash -c "$command" \
        < /dev/null > "$WORK/stdout" 2> "$WORK/stderr")
    local status=$?
    if [[ $status -ne $expected_status ]]; then
        problems+=("exit status $status, expected $expected_status")
    fi
    if ! cmp -s "$WORK/stdout" "$expected/stdout"; then
        problems+=("standard output differs: got $(od -An -c "$WORK/stdout" | head -c 400)")
    fi
    if ! cmp -s "$WORK/stderr" "$expected/stderr"; then
        problems+=("standard error differs: got $(od -An -c "$WORK/stderr" | head -c 400)")
    fi
    for name in "$expected"/files/*; do
        [[ -e $name ]] || continue
        name=${name##*/}
        if [[ ! -f $dir/$name ]]; then
            problems+=("file $name was not written")
        elif ! cmp -s "$dir/$name" "$expected/files/$name"; then
            problems+=("file $name differs: got $(od -An -c "$dir/$name" | head -c 400)")
        fi
    done
    for name in "${absent[@]}"; do
        if [[ -e $dir/$name ]]; then
            problems+=("file $name exists but should not")
        fi
    done
    if [[ ${#problems[@]} -eq 0 ]]; then
        passed=$((passed + 1))
        printf 'ok    %s: %s\n' "$page" "$command"
    else
        failed=$((failed + 1))
        printf 'FAIL  %s: %s\n' "$page" "$command"
        printf '        %s\n' "${problems[@]}"
    fi
}

checked=()

# ---- mirodane(1) ----------------------------------------------------------

example mirodane "mirodane '<names.txt' '>sorted.txt'"
expect_file sorted.txt 'Bravo\r\nCharlie\r\nalpha\r\ndelta\r\n'
done_example

example mirodane "mirodane /D /I < names.txt"
expect_stdout 'delta\r\nCharlie\r\nBravo\r\nalpha\r\n'
done_example

example mirodane "mirodane /K8 '<staff.txt'"
expect_stdout 'A 0007 Adams\r\nS 0120 Baker\r\nA 0042 Clark\r\nS 0031 Miller\r\n'
done_example

example mirodane "mirodane /K1,1 /D '<staff.txt'"
expect_stdout 'S 0031 Miller\r\nS 0120 Baker\r\nA 0007 Adams\r\nA 0042 Clark\r\n'
done_example

example mirodane "mirodane /L '<words.txt'"
expect_stdout '_x\r\n10\r\na\r\nB1\r\nb2\r\n'
done_example

example mirodane "sed 's/\\r*\$/\\r/' notes.txt | mirodane | tr -d '\\r'"
expect_stdout 'apple\nfig\npear\n'
done_example

example mirodane "mirodane '<names.txt' '>names.txt'"
expect_file names.txt 'Bravo\r\nCharlie\r\nalpha\r\ndelta\r\n'
done_example

example mirodane "mirodane '<nosuch.txt' '>out.txt'; echo \"status \$?\""
expect_stdout 'status 0\n'
expect_stderr 'MIRODANE: File not found\r\n'
expect_no_file out.txt
done_example

example mirodane "mirodane /H '>mirodane.hlp'"
expect_file_help mirodane.hlp
done_example

# ---- karvelin(1) ----------------------------------------------------------

example karvelin "karvelin '<addr.txt' '>addr.srt'"
expect_file addr.srt "$ADDR_BROWN\\r\\n$ADDR_JONES\\r\\n$ADDR_SMITH"
done_example

example karvelin "karvelin '/K3;1,+5' '<addr.txt'"
expect_stdout "$ADDR_JONES\\r\\n$ADDR_SMITH\\r\\n$ADDR_BROWN"
done_example

example karvelin "karvelin '/K3;7' /D '<addr.txt'"
expect_stdout "$ADDR_JONES\\r\\n$ADDR_BROWN\\r\\n$ADDR_SMITH"
done_example

example karvelin "karvelin /K2,3 '<books.txt'"
expect_stdout "$BOOK_GLASS\\r\\n$BOOK_SALT\\r\\n$BOOK_WINTER"
done_example

example karvelin "sed 's/\\r*\$/\\r/' notes.txt | karvelin | tr -d '\\r'"
expect_stdout 'apple notes\nsecond line\n\nzebra notes\n  indented line\n'
done_example

example karvelin "karvelin '<addr.txt' '>addr.txt'"
expect_file addr.txt "$ADDR_BROWN\\r\\n$ADDR_JONES\\r\\n$ADDR_SMITH"
done_example

example karvelin "karvelin /H '>karvelin.hlp'"
expect_file_help karvelin.hlp
done_example

# ---- every example on the pages has a check --------------------------------

for page in mirodane karvelin; do
    while IFS= read -r command; do
        found=no
        for entry in "${checked[@]}"; do
            if [[ $entry == "$page"$'\t'"$command" ]]; then
                found=yes
                break
            fi
        done
        if [[ $found == no ]]; then
            failed=$((failed + 1))
            printf 'FAIL  %s: %s\n        example on the page has no check\n' \
                "$page" "$command"
        fi
    done < <(page_commands "$page")
done

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
