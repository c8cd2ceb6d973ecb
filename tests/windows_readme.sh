#!/usr/bin/env bash
# Runs every cmd example of the Windows README.txt, in the order the text
# gives them, through cmd /c under wine in a copy of the unpacked zip, and
# checks that each writes what the text shows below it.
#
# Usage: tests/windows_readme.sh ZIP_DIR WINE
#   ZIP_DIR  the unpacked zip (README.txt, the programs, examples\)
#   WINE     the wine program; WINEPREFIX and the wine server are the
#            caller's
#
# In README.txt an example is an indented line "  C:\textsort>COMMAND"; the
# indented lines below it, up to the next example or to text that is not
# indented, are its output (empty lines within it belong to it).
set -u -o pipefail

if [[ $# -ne 2 || ! -f $1/README.txt ]]; then
    echo "usage: $0 ZIP_DIR WINE" >&2
    exit 2
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp -r "$1" "$WORK/zip"
wine=$2
prompt='  C:\textsort>'

# The examples: commands in $WORK/command.N, expected output in
# $WORK/expected.N.
count=$(tr -d '\r' < "$1/README.txt" | PROMPT=$prompt awk -v dir="$WORK" '
    BEGIN { prompt = ENVIRON["PROMPT"] }
    function finish() { if (n) { printf "%s", out > (dir "/expected." n); close(dir "/expected." n) } }
    index($0, prompt) == 1 {
        finish(); n++; out = ""; blanks = ""; inex = 1
        print substr($0, length(prompt) + 1) > (dir "/command." n); close(dir "/command." n)
        next
    }
    inex && /^$/ { blanks = blanks "\n"; next }
    inex && /^  / { out = out blanks substr($0, 3) "\n"; blanks = ""; next }
    { inex = 0 }
    END { finish(); print n + 0 }')
if [[ $count -eq 0 ]]; then
    echo "$0: no examples in $1/README.txt" >&2
    exit 1
fi

# One batch file for all, as a user types them one after the other; a
# marker line before each command tells their outputs apart.
{
    printf '@echo off\r\n'
    for ((i = 1; i <= count; i++)); do
        printf 'echo @@example %d\r\n%s\r\n' "$i" "$(cat "$WORK/command.$i")"
    done
} > "$WORK/zip/examples.cmd"
(cd "$WORK/zip" && timeout 120 "$wine" cmd /c examples.cmd < /dev/null > "$WORK/transcript" 2>&1)
tr -d '\r' < "$WORK/transcript" | awk -v dir="$WORK" '
    /^@@example [0-9]+$/ { if (f) close(f); f = dir "/actual." $2; printf "" > f; next }
    f { print > f }'

failed=0
for ((i = 1; i <= count; i++)); do
    command=$(cat "$WORK/command.$i")
    if [[ -f $WORK/actual.$i ]] && cmp -s "$WORK/expected.$i" "$WORK/actual.$i"; then
        printf 'ok    %s\n' "$command"
    else
        failed=$((failed + 1))
        printf 'FAIL  %s\n' "$command"
        diff <(cat "$WORK/expected.$i") <(cat "$WORK/actual.$i" 2> /dev/null) | sed 's/^/        /'
    fi
done
echo "README.txt: $((count - failed)) of $count examples as shown"
[[ $failed -eq 0 ]]
