#!/usr/bin/env bash
# Runs every example of the Windows README.txt, in the order the text gives
# them, and checks that each writes what the text shows below it:
#   - cmd examples through cmd /c under wine, in a copy of the unpacked zip;
#   - PowerShell examples, in another copy. PowerShell does not run under
#     wine (Debian has no package of it), so each is run as PowerShell would
#     run it: a call of mirodane or karvelin whose arguments are bare words or
#     in apostrophes starts the program under wine with those arguments (its
#     command line is then what PowerShell gives it: the words without the
#     apostrophes, and in double quotes where they hold a space),
#     Get-Content NAME shows the file's lines and $LASTEXITCODE the exit
#     code of the last program. Any other PowerShell command is reported as
#     not run, with that reason.
#
# Usage: tests/windows_readme.sh ZIP_DIR WINE
#   ZIP_DIR  the unpacked zip's folder (README.txt, the programs, examples\)
#   WINE     the wine program; WINEPREFIX and the wine server are the
#            caller's
#
# In README.txt an example is an indented line "  C:\textsort>COMMAND" (cmd)
# or "  PS C:\textsort> COMMAND" (PowerShell); the indented lines below it,
# up to the next example or to text that is not indented, are its output
# (empty lines within it belong to it).
set -u -o pipefail

if [[ $# -ne 2 || ! -f $1/README.txt ]]; then
    echo "usage: $0 ZIP_DIR WINE" >&2
    exit 2
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
wine=$2
cmd_prompt='  C:\textsort>'
ps_prompt='  PS C:\textsort> '

# The examples: commands in $WORK/command.N, their kind (cmd or ps) in
# $WORK/kind.N, expected output in $WORK/expected.N.
count=$(tr -d '\r' < "$1/README.txt" | CMD=$cmd_prompt PS=$ps_prompt awk -v dir="$WORK" '
    BEGIN { cmd = ENVIRON["CMD"]; ps = ENVIRON["PS"] }
    function finish() { if (n) { printf "%s", out > (dir "/expected." n); close(dir "/expected." n) } }
    function start(kind, command) {
        finish(); n++; out = ""; blanks = ""; inex = 1
        print command > (dir "/command." n); close(dir "/command." n)
        print kind > (dir "/kind." n); close(dir "/kind." n)
    }
    index($0, cmd) == 1 { start("cmd", substr($0, length(cmd) + 1)); next }
    index($0, ps) == 1 { start("ps", substr($0, length(ps) + 1)); next }
    inex && /^$/ { blanks = blanks "\n"; next }
    inex && /^  / { out = out blanks substr($0, 3) "\n"; blanks = ""; next }
    { inex = 0 }
    END { finish(); print n + 0 }')
if [[ $count -eq 0 ]]; then
    echo "$0: no examples in $1/README.txt" >&2
    exit 1
fi
kind() { cat "$WORK/kind.$1"; }

# The cmd examples: one batch file for all, as a user types them one after
# the other; a marker line before each command tells their outputs apart.
cp -r "$1" "$WORK/ps"
{
    printf '@echo off\r\n'
    for ((i = 1; i <= count; i++)); do
        [[ $(kind "$i") == cmd ]] || continue
        printf 'echo @@example %d\r\n%s\r\n' "$i" "$(cat "$WORK/command.$i")"
    done
} > "$WORK/examples.cmd"
# On a busy machine wine's cmd now and then cannot start a program ("Can't
# recognize ..."): the whole batch is then run again, at most twice, each
# time in a fresh copy of the zip, so that every run starts from its files.
for attempt in 1 2 3; do
    rm -rf "$WORK/zip"
    cp -r "$1" "$WORK/zip"
    cp "$WORK/examples.cmd" "$WORK/zip/"
    (cd "$WORK/zip" && timeout 120 "$wine" cmd /c examples.cmd < /dev/null > "$WORK/transcript" 2>&1)
    grep -q "^Can't recognize " "$WORK/transcript" || break
done
tr -d '\r' < "$WORK/transcript" | awk -v dir="$WORK" '
    /^@@example [0-9]+$/ { if (f) close(f); f = dir "/actual." $2; printf "" > f; next }
    f { print > f }'

# The PowerShell examples, one by one in the order given.
word="('[^']*'|[^[:space:]'\"\$;|&<>(){}\`@#,]+)"
last_exit=0
for ((i = 1; i <= count; i++)); do
    [[ $(kind "$i") == ps ]] || continue
    command=$(cat "$WORK/command.$i")
    actual=$WORK/actual.$i
    if [[ $command =~ ^(mirodane|karvelin)((\ +$word)*)$ ]]; then
        program=${BASH_REMATCH[1]}
        # Only bare words and words in apostrophes, which bash reads as
        # PowerShell does.
        eval "arguments=(${BASH_REMATCH[2]})"
        # A start that wine could not make (exit code 1, nothing written) is
        # made again, at most twice.
        for attempt in 1 2 3; do
            (cd "$WORK/ps" && timeout 60 "$wine" "$program.exe" "${arguments[@]}" < /dev/null 2>&1) |
                tr -d '\r' > "$actual"
            last_exit=${PIPESTATUS[0]}
            [[ $last_exit -eq 1 && ! -s $actual ]] || break
        done
    elif [[ $command =~ ^Get-Content\ +([A-Za-z0-9_.\\]+)$ ]]; then
        tr -d '\r' < "$WORK/ps/${BASH_REMATCH[1]//\\//}" > "$actual"
    elif [[ $command == '$LASTEXITCODE' ]]; then
        echo "$last_exit" > "$actual"
    else
        echo "not run" > "$WORK/skipped.$i"
    fi
done

failed=0
skipped=0
for ((i = 1; i <= count; i++)); do
    command=$(cat "$WORK/command.$i")
    label="$(printf '%-4s' "$(kind "$i")")$command"
    if [[ -f $WORK/skipped.$i ]]; then
        skipped=$((skipped + 1))
        printf 'skip  %s\n        PowerShell is not available under wine\n' "$label"
    elif [[ -f $WORK/actual.$i ]] && cmp -s "$WORK/expected.$i" "$WORK/actual.$i"; then
        printf 'ok    %s\n' "$label"
    else
        failed=$((failed + 1))
        printf 'FAIL  %s\n' "$label"
        diff <(cat "$WORK/expected.$i") <(cat "$WORK/actual.$i" 2> /dev/null) | sed 's/^/        /'
    fi
done
echo "README.txt: $((count - failed - skipped)) of $count examples as shown, $skipped not run"
[[ $failed -eq 0 ]]
