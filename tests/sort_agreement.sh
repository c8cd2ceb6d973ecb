#!/usr/bin/env bash
# Random printable lines sorted by mirodane must come out exactly as a
# stable byte-order sort puts them, for the orders that sort can express.
# Usage: sort_agreement.sh MIRODANE
# TEXTSORT_BIN_DIR, when set, names the folder of another mirodane to check
# (mirodane.exe for Windows), and TEXTSORT_RUNNER the program that runs it
# (wine).
set -euo pipefail
mirodane=$1
if [ -n "${TEXTSORT_BIN_DIR:-}" ]; then
  mirodane=$TEXTSORT_BIN_DIR/mirodane
  [ -f "$mirodane.exe" ] && mirodane=$mirodane.exe
fi
runner=()
[ -n "${TEXTSORT_RUNNER:-}" ] && runner=("$TEXTSORT_RUNNER")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Few distinct characters, so that many keys tie and stability shows.
awk -v seed=1 'BEGIN {
  srand(seed)
  alphabet = "aAbBzZ_^[{ -19"
  for (i = 0; i < 3000; i++) {
    n = int(rand() * 12)
    line = ""
    for (j = 0; j < n; j++) line = line substr(alphabet, int(rand() * length(alphabet)) + 1, 1)
    print line
  }
}' > "$work/lines"
sed 's/$/\r/' "$work/lines" > "$work/lines.crlf"

passed=0 failed=0
check() {  # mirodane options ... -- sort options ...
  local ours=() peer=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  peer=("$@")
  "${runner[@]}" "$mirodane" "<$work/lines.crlf" "${ours[@]}" | tr -d '\r' > "$work/ours"
  LC_ALL=C sort -s "${peer[@]}" "$work/lines" > "$work/peer"
  if cmp -s "$work/ours" "$work/peer"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: mirodane ${ours[*]} differs from sort -s ${peer[*]}"
    diff "$work/ours" "$work/peer" | head -n 10
  fi
}

sep=$'\x01'
check -- 
check /D -- -r
check /I -- -f
check /D/I -- -r -f
check /K3,7 -- -t "$sep" -k1.3,1.7
check /K3,+5 /D -- -t "$sep" -k1.3,1.7 -r
check /K4 /I -- -t "$sep" -k1.4 -f
check /K,1 -- -t "$sep" -k1.1,1.1

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
