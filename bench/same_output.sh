#!/usr/bin/env bash
# Byte for byte the same: runs two builds of mirodane and karvelin on every
# input file under a list of option sets and compares what each writes to
# standard output and standard error, and its exit code.
#
# Usage: bench/same_output.sh OLD_BIN_DIR NEW_BIN_DIR FILE...
# Prints one line per difference and a count; exits 1 when any differs.
set -euo pipefail

old=$1 new=$2
shift 2
lineOptions=("" /D /I /L /I/D /L/D /K5,20 /K1,10 /K1,10/D /K,+3 /K5,4 /K2 /K300 /K,10/L)
paragraphOptions=("" /D /I /L /K5,20 "/K2;3" /K1,2 "/K;1,2" "/K1,2;1,20" "/K2;1,10" /K1,3/D /K1,2/I/D
    /K0 /K1,30000 "/K;5,20" "/K2,2;2,3/L" "/K1,2;1,2/D")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What one run leaves: its output, its messages and its exit code.
result() {  # program  file  options
    local status=0
    env -i "$1" ${3:+"$3"} <"$2" >"$work/out" 2>"$work/err" || status=$?
    echo "$status $(cat "$work/out" "$work/err" | md5sum)"
}

runs=0 differences=0
for file in "$@"; do
    for program in mirodane karvelin; do
        if [[ $program == mirodane ]]; then options=("${lineOptions[@]}"); else options=("${paragraphOptions[@]}"); fi
        for option in "${options[@]}"; do
            runs=$((runs + 1))
            if [[ $(result "$old/$program" "$file" "$option") != $(result "$new/$program" "$file" "$option") ]]; then
                echo "differs: $program ${option:-(none)} <$file"
                differences=$((differences + 1))
            fi
        done
    done
done
echo "$runs runs, $differences differ"
((differences == 0))
