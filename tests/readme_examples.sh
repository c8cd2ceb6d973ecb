#!/usr/bin/env bash
# Runs every command of the "### Examples" block of README.md as it stands
# there, from a copy of the top folder's examples/, and checks that each
# finds its file and sorts all of it: exit status 0, nothing on standard
# error, and an output (standard output, or the file a '>name' argument
# names) that holds exactly the non-empty lines of its input, in some order.
#
# Usage: tests/readme_examples.sh BIN_DIR   (holds mirodane and karvelin)
set -u -o pipefail

if [[ $# -ne 1 || ! -x $1/mirodane ]]; then
    echo "usage: $0 BIN_DIR" >&2
    exit 2
fi
BIN_DIR=$(cd "$1" && pwd)
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export PATH="$BIN_DIR:$PATH"

commands=$(awk '/^### Examples/ { found = 1 }
    found && /^```sh/ { inblock = 1; next }
    inblock && /^```/ { exit }
    inblock { sub(/ +#.*$/, ""); print }' "$ROOT/README.md")
if [[ -z $commands ]]; then
    echo "$0: no commands in the Examples block of README.md" >&2
    exit 1
fi

# The non-empty lines of a file, sorted, without their CR LF.
lines_of() { tr -d '\r' < "$1" | sed '/^$/d' | LC_ALL=C sort; }

failed=0
count=0
while IFS= read -r command; do
    count=$((count + 1))
    dir=$WORK/run.$count
    mkdir -p "$dir"
    cp -r "$ROOT/examples" "$dir/"
    problems=()
    # The input: a '<name' argument, or the shell's < name.
    input=$(grep -o "'<[^']*'\|< [^ ]*" <<< "$command" | head -n 1 | sed "s/^'<//; s/'$//; s/^< //")
    output=$(grep -o "'>[^']*'" <<< "$command" | head -n 1 | sed "s/^'>//; s/'$//")
    (cd "$dir" && timeout 20 bash -c "$command" < /dev/null > "$dir/stdout" 2> "$dir/stderr")
    status=$?
    [[ $status -eq 0 ]] || problems+=("exit status $status")
    [[ ! -s $dir/stderr ]] || problems+=("standard error: $(head -c 200 "$dir/stderr" | cat -v)")
    result=$dir/stdout
    [[ -z $output ]] || result=$dir/$output
    if [[ -z $input || ! -f $dir/$input ]]; then
        problems+=("its input '$input' is not among the example files")
    elif [[ ! -f $result ]] || [[ $(lines_of "$result") != "$(lines_of "$dir/$input")" ]]; then
        problems+=("the output does not hold the lines of $input")
    fi
    if [[ ${#problems[@]} -eq 0 ]]; then
        printf 'ok    %s\n' "$command"
    else
        failed=$((failed + 1))
        printf 'FAIL  %s\n' "$command"
        printf '        %s\n' "${problems[@]}"
    fi
done <<< "$commands"
echo "README.md examples: $((count - failed)) of $count as described"
[[ $failed -eq 0 ]]
