#!/usr/bin/env bash
# Builds the Windows programs (mirodane.exe, karvelin.exe) with mingw-w64,
# their zip and their installer; checks the zip's files and words, runs the
# cmd and PowerShell examples of its README.txt, installs and uninstalls
# the installer, then runs the end-to-end tests, the manual-page examples
# and the sort agreement against the programs, all under wine, and the
# frame's and streams' fault paths on the fake host, code the Windows
# programs share. The test programs are those of the Linux build; they
# start the .exe files through wine.
#
# Usage: .ci/windows.sh [LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]]   (build, build-win)
# Needs: g++-mingw-w64-x86-64 wine64 wine zip unzip mandoc wixl msitools, and
# what the Linux build needs.
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build}
win=${2:-build-win}

echo "== Linux build of the tests"
cmake -S . -B "$linux" >/dev/null
cmake --build "$linux" -j4

echo "== Windows build"
cmake --toolchain cmake/mingw-w64-x86_64.cmake -S . -B "$win" >/dev/null
cmake --build "$win" -j4

echo "== zip"
rm -f "$win"/textsort-*-win64.zip
(cd "$win" && cpack -G ZIP >/dev/null)
zip=$(ls "$win"/textsort-*-win64.zip)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$win/CMakeCache.txt")
top=textsort-$version
listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort | tr '\n' ' ')
expected=""
for name in LICENSE.txt README.txt examples/fruits.txt examples/names.txt examples/recipes.txt \
    examples/records.txt examples/stock.txt examples/words.txt karvelin.exe karvelin.txt \
    mirodane.exe mirodane.txt; do
  expected+="$top/$name "
done
if [[ $listed != "$expected" ]]; then
  echo "$zip holds: $listed; expected: $expected" >&2
  exit 1
fi
# Every text for Notepad: CR LF line ends, at most 80 columns; in Windows
# words: no text speaks of a shell, of Unix line ends or of the manual
# sections of man.
for text in $listed; do
  [[ $text == *.txt ]] || continue
  if unzip -p "$zip" "$text" | grep -q $'[^\r]$\\|^$'; then
    echo "$text in $zip has a line that does not end in CR LF" >&2
    exit 1
  fi
  if unzip -p "$zip" "$text" | tr -d '\r' | grep -q '.\{81\}'; then
    echo "$text in $zip has a line of more than 80 columns" >&2
    exit 1
  fi
  if unzip -p "$zip" "$text" | tr -d '\r' | tr -s ' \n' '  ' |
      grep -o -i -E '\bshell\b|Unix line ends|User Commands' | sed 's/^/  /' | grep . >&2; then
    echo "$text in $zip speaks of the above" >&2
    exit 1
  fi
done
# The libraries linked into the programs, each with its notice.
for notice in 'winpthreads' 'Copyright (c) 2011-2016 mingw-w64 project' \
    'Copyright (c) 2009-2016 the mingw-w64 project' 'GCC RUNTIME LIBRARY EXCEPTION' \
    'Copyright (C) 1997-2001 Lucent Technologies' 'Copyright (c) 2010 Lockless Inc.'; do
  if ! unzip -p "$zip" "$top/LICENSE.txt" | grep -qF "$notice"; then
    echo "$top/LICENSE.txt in $zip lacks '$notice'" >&2
    exit 1
  fi
done
echo "$zip: $listed"

echo "== installer"
cmake --build "$win" --target msi >/dev/null
msi=$win/textsort-$version-win64.msi
[[ -f $msi ]] || { echo "$msi was not built" >&2; exit 1; }
echo "$msi built"

echo "== wine"
wine=$(command -v wine64 || true)
[[ -n $wine ]] || wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine)
export WINEDEBUG=-all
export WINEPREFIX=$PWD/$win/wineprefix
# No Mono or Gecko for console programs: the prefix is made in seconds.
export WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -k 2>/dev/null || true  # a server left from an earlier run of this prefix
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# One server for the whole run, started first; a server that a test's
# program started would hold that program's output pipes open after it ended.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
"$wine" wineboot --init >/dev/null 2>&1

linux_out=$("$linux"/bin/mirodane '<examples/fruits.txt' /I | od -An -tx1)
windows_out=$("$wine" "$win"/bin/mirodane.exe '<examples/fruits.txt' /I | od -An -tx1)
if [[ $linux_out != "$windows_out" ]]; then
  echo "mirodane.exe '<examples/fruits.txt' /I differs from the Linux build" >&2
  exit 1
fi
echo "mirodane.exe '<examples/fruits.txt' /I writes what the Linux build writes"

echo "== cmd and PowerShell examples of README.txt"
rm -rf "$win/zip-contents"
unzip -q "$zip" -d "$win/zip-contents"
bash tests/windows_readme.sh "$win/zip-contents/$top" "$wine"

echo "== installer under wine"
bash tests/windows_msi.sh "$msi" "$win/zip-contents/$top" "$wine"

echo "== end-to-end tests, manual-page examples, sort agreement on the Windows programs; fake-host tests"
TEXTSORT_RUNNER=$wine TEXTSORT_BIN_DIR=$PWD/$win/bin \
  ctest --test-dir "$linux" -L '^(e2e|fake_host)$' -j4 --output-on-failure
