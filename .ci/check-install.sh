#!/usr/bin/env bash
# Checks the installation and the Debian package of a configured and built
# tree:
#   1. both manual pages lint clean (mandoc -T lint -W warning prints nothing);
#   2. cmake --install installs exactly the expected files, and the installed
#      programs run;
#   3. cpack -G DEB builds a package that holds both programs and both pages.
#
# Usage: .ci/check-install.sh BUILD_DIR
set -euo pipefail

if [[ $# -ne 1 || ! -f $1/CMakeCache.txt ]]; then
    echo "usage: $0 BUILD_DIR   (a configured and built tree)" >&2
    exit 2
fi
BUILD_DIR=$(cd "$1" && pwd)
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

fail() {
    echo "check-install: FAIL: $*" >&2
    exit 1
}
step() { echo "check-install: $*"; }

# ---- 1. manual pages ---------------------------------------------------------

step "mandoc -T lint -W warning man/mirodane.1 man/karvelin.1"
if ! command -v mandoc > /dev/null && [[ $(id -u) -eq 0 ]] && command -v apt-get > /dev/null; then
    step "installing mandoc"
    { apt-get update -qq && apt-get install -y -qq mandoc; } > "$TMP/apt.log" 2>&1 ||
        { cat "$TMP/apt.log" >&2; fail "could not install mandoc"; }
fi
command -v mandoc > /dev/null || fail "mandoc is not installed (apt-get install mandoc)"
lint_status=0
lint=$(mandoc -T lint -W warning "$ROOT/man/mirodane.1" "$ROOT/man/karvelin.1" 2>&1) ||
    lint_status=$?
if [[ -n $lint || $lint_status -ne 0 ]]; then
    printf '%s\n' "$lint" >&2
    fail "mandoc reports problems in the manual pages (status $lint_status)"
fi

# ---- 2. cmake --install ------------------------------------------------------

# The documentation directory as GNUInstallDirs sets it: the cached
# CMAKE_INSTALL_DOCDIR when one was given, else share/doc/<project name>.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD_DIR/CMakeCache.txt"; }
docdir=$(cache_value CMAKE_INSTALL_DOCDIR)
if [[ -z $docdir ]]; then
    project=$(cache_value CMAKE_PROJECT_NAME)
    [[ -n $project ]] || fail "no CMAKE_PROJECT_NAME in $BUILD_DIR/CMakeCache.txt"
    docdir=share/doc/$project
fi
expected_files=(
    bin/karvelin
    bin/mirodane
    "$docdir/README.md"
    share/man/man1/karvelin.1
    share/man/man1/mirodane.1
)
expected_list=$(printf '%s\n' "${expected_files[@]}" | LC_ALL=C sort)

PREFIX=$TMP/prefix
step "cmake --install $BUILD_DIR --prefix $PREFIX"
cmake --install "$BUILD_DIR" --prefix "$PREFIX" > "$TMP/install.log" ||
    { cat "$TMP/install.log" >&2; fail "cmake --install failed"; }

installed_list=$(cd "$PREFIX" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [[ $installed_list != "$expected_list" ]]; then
    diff <(printf '%s\n' "$expected_list") <(printf '%s\n' "$installed_list") >&2 || true
    fail "installed files differ from the expected list (< expected, > installed)"
fi

for page in mirodane.1 karvelin.1; do
    cmp -s "$ROOT/man/$page" "$PREFIX/share/man/man1/$page" ||
        fail "installed share/man/man1/$page differs from man/$page"
done
cmp -s "$ROOT/README.md" "$PREFIX/$docdir/README.md" ||
    fail "installed $docdir/README.md differs from README.md"

# run_installed NAME INPUT EXPECTED: the installed program, fed INPUT on
# standard input, must write EXPECTED to standard output, nothing to standard
# error, and exit with status 0 (INPUT and EXPECTED with backslash escapes).
run_installed() {
    local name=$1 status=0
    [[ -x $PREFIX/bin/$name ]] || fail "bin/$name is not executable"
    printf %b "$2" > "$TMP/in"
    printf %b "$3" > "$TMP/expected"
    "$PREFIX/bin/$name" < "$TMP/in" > "$TMP/out" 2> "$TMP/err" || status=$?
    [[ $status -eq 0 ]] || fail "installed $name exited with status $status"
    [[ ! -s $TMP/err ]] || fail "installed $name wrote to standard error: $(cat -v "$TMP/err")"
    cmp -s "$TMP/out" "$TMP/expected" ||
        fail "installed $name wrote $(od -An -c "$TMP/out"), expected $(od -An -c "$TMP/expected")"
}
step "running the installed programs"
run_installed mirodane 'b\r\na' 'a\r\nb\r\n'
run_installed karvelin 'b\r\n\r\na' 'a\r\n\r\nb\r\n'

# ---- 3. Debian package -------------------------------------------------------

[[ -f $BUILD_DIR/CPackConfig.cmake ]] || fail "$BUILD_DIR/CPackConfig.cmake is missing (is cmake/Install.cmake included?)"
PKG=$TMP/package
mkdir -p "$PKG"
step "cpack -G DEB --config $BUILD_DIR/CPackConfig.cmake -B $PKG"
(cd "$PKG" && cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$PKG") > "$TMP/cpack.log" 2>&1 ||
    { cat "$TMP/cpack.log" >&2; fail "cpack -G DEB failed"; }

shopt -s nullglob
debs=("$PKG"/*.deb)
shopt -u nullglob
[[ ${#debs[@]} -eq 1 ]] || fail "expected one .deb in $PKG, found ${#debs[@]}"
deb=${debs[0]}
step "dpkg-deb -c $(basename "$deb")"

[[ $(dpkg-deb -f "$deb" Package) == mirodane ]] || fail "package name is not mirodane"
[[ $(dpkg-deb -f "$deb" Version) == 2.3.0 ]] || fail "package version is not 2.3.0"

package_list=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | LC_ALL=C sort)
for file in usr/bin/mirodane usr/bin/karvelin \
            usr/share/man/man1/mirodane.1 usr/share/man/man1/karvelin.1; do
    grep -qxF "$file" <<< "$package_list" || {
        printf '%s\n' "$package_list" >&2
        fail "package does not hold $file"
    }
done

step "all checks passed"
