#!/usr/bin/env bash
# Checks the installation and the Debian and RPM packages of a configured
# and built tree:
#   1. both manual pages lint clean, as Linux and as Windows pages (mandoc
#      -T lint prints nothing, not even a style note);
#   2. cmake --install installs exactly the expected files: the programs run,
#      the manual pages and the changelog are compressed with gzip -9n, the
#      documents are those of the sources;
#   3. cpack -G DEB builds the package textsort of the project's version,
#      holding the same files and the lintian note and, for static programs,
#      depending on nothing; lintian --pedantic -I shows no tag but the
#      note's override; cpack -G RPM builds textsort with licence MIT, its
#      URL, a capitalised summary and the same files, on which rpmlint with
#      cmake/rpm/rpmlint.toml reports no error or warning that
#      cmake/rpm/textsort.rpmlintrc does not explain; the uninstall target
#      then leaves the prefix of step 2 as it was before the install, and
#      takes away entirely a prefix that did not exist;
#   4. as root, the package installs with dpkg into a scratch root, where
#      man finds both pages, and removes from it without a trace; the RPM
#      installs with rpm -i into another one, and rpm -e removes its files;
#   5. only on a CI machine (CI set, as root, no textsort installed yet): the
#      same on the machine itself with dpkg -i, man and dpkg -r.
#
# Usage: .ci/check-install.sh BUILD_DIR
#
# A build for another processor (a cross build) is checked the same way:
# TEXTSORT_RUNNER names the emulator that runs its programs (qemu), and its
# packages go into the scratch roots despite their architecture; step 5 is
# left out.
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

runner=()
if [[ -n ${TEXTSORT_RUNNER:-} ]]; then runner=("$TEXTSORT_RUNNER"); fi

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD_DIR/CMakeCache.txt"; }
project=$(cache_value CMAKE_PROJECT_NAME)
version=$(cache_value CMAKE_PROJECT_VERSION)
[[ -n $project && -n $version ]] || fail "no project name or version in $BUILD_DIR/CMakeCache.txt"

for tool in mandoc man lintian rpmbuild rpmlint; do
    command -v "$tool" > /dev/null || bash "$ROOT/.ci/install-deps.sh" package
done

# ---- 1. manual pages ---------------------------------------------------------

step "mandoc -T lint man/mirodane.1 man/karvelin.1, for Linux and for Windows"
# The Windows manuals are the same pages with the number register windows
# set (cmake/WindowsText.cmake); both renderings must lint clean, style
# notes included.
for page in mirodane karvelin; do
    cp "$ROOT/man/$page.1" "$TMP/$page.1"
    { echo '.nr windows 1'; cat "$ROOT/man/$page.1"; } > "$TMP/$page-windows.1"
done
lint_status=0
lint=$(cd "$TMP" && mandoc -T lint mirodane.1 karvelin.1 mirodane-windows.1 karvelin-windows.1 2>&1) ||
    lint_status=$?
rm -f "$TMP"/*.1
if [[ -n $lint || $lint_status -ne 0 ]]; then
    printf '%s\n' "$lint" >&2
    fail "mandoc reports problems in the manual pages (status $lint_status)"
fi

# ---- 2. cmake --install ------------------------------------------------------

# The documentation directory as GNUInstallDirs sets it: the cached
# CMAKE_INSTALL_DOCDIR when one was given, else share/doc/<project name>.
docdir=$(cache_value CMAKE_INSTALL_DOCDIR)
[[ -n $docdir ]] || docdir=share/doc/$project
expected_files=(
    bin/karvelin
    bin/mirodane
    "$docdir/README.md"
    "$docdir/changelog.gz"
    "$docdir/copyright"
    share/man/man1/karvelin.1.gz
    share/man/man1/mirodane.1.gz
)
expected_list=$(printf '%s\n' "${expected_files[@]}" | LC_ALL=C sort)

# A prefix with something of its own in a directory the install also uses,
# which the uninstall target must leave.
PREFIX=$TMP/prefix
mkdir -p "$PREFIX/share/doc"
echo other > "$PREFIX/share/doc/other.txt"
prefix_before=$(cd "$PREFIX" && find . | LC_ALL=C sort)
step "cmake --install $BUILD_DIR --prefix $PREFIX"
cmake --install "$BUILD_DIR" --prefix "$PREFIX" > "$TMP/install.log" ||
    { cat "$TMP/install.log" >&2; fail "cmake --install failed"; }

installed_list=$(cd "$PREFIX" && find . ! -type d ! -name other.txt | sed 's|^\./||' | LC_ALL=C sort)
if [[ $installed_list != "$expected_list" ]]; then
    diff <(printf '%s\n' "$expected_list") <(printf '%s\n' "$installed_list") >&2 || true
    fail "installed files differ from the expected list (< expected, > installed)"
fi

# check_gzip FILE: compressed at the highest level (extra flags 2), with no
# file name and no time stamp in its header, as gzip -9n writes it.
check_gzip() {
    local header
    header=$(od -An -tx1 -N10 "$1" | tr -d ' \n')
    [[ ${header:0:6} == 1f8b08 ]] || fail "$1 is not gzip data"
    [[ ${header:6:2} == 00 ]] || fail "$1 holds a file name or other header fields (use gzip -n)"
    [[ ${header:8:8} == 00000000 ]] || fail "$1 holds a time stamp (use gzip -n)"
    [[ ${header:16:2} == 02 ]] || fail "$1 is not compressed with gzip -9"
}

for page in mirodane.1 karvelin.1; do
    check_gzip "$PREFIX/share/man/man1/$page.gz"
    gzip -dc "$PREFIX/share/man/man1/$page.gz" | cmp -s "$ROOT/man/$page" - ||
        fail "installed share/man/man1/$page.gz does not hold man/$page"
done
cmp -s "$ROOT/README.md" "$PREFIX/$docdir/README.md" ||
    fail "installed $docdir/README.md differs from README.md"
cmp -s "$BUILD_DIR/package-docs/copyright" "$PREFIX/$docdir/copyright" ||
    fail "installed $docdir/copyright differs from the one built from cmake/copyright.in"
# Only the Debian package may point to where Debian keeps the licences.
if grep -n '/usr/share/\|Debian' "$PREFIX/$docdir/copyright" | grep -v '^1:Format: https://www.debian.org/'; then
    fail "installed $docdir/copyright names the paths of a Debian system"
fi
check_gzip "$PREFIX/$docdir/changelog.gz"
first_entry=$(gzip -dc "$PREFIX/$docdir/changelog.gz" | head -n 1)
[[ $first_entry == "$project ($version) "* ]] ||
    fail "the changelog begins with '$first_entry', not with version $version of $project"

# run_installed DIR NAME INPUT EXPECTED: DIR/NAME, fed INPUT on standard
# input, must write EXPECTED to standard output, nothing to standard error,
# and exit with status 0 (INPUT and EXPECTED with backslash escapes).
run_installed() {
    local program=$1/$2 status=0
    [[ -x $program ]] || fail "$program is not executable"
    printf %b "$3" > "$TMP/in"
    printf %b "$4" > "$TMP/expected"
    "${runner[@]}" "$program" < "$TMP/in" > "$TMP/out" 2> "$TMP/err" || status=$?
    [[ $status -eq 0 ]] || fail "installed $program exited with status $status"
    [[ ! -s $TMP/err ]] || fail "installed $program wrote to standard error: $(cat -v "$TMP/err")"
    cmp -s "$TMP/out" "$TMP/expected" ||
        fail "installed $program wrote $(od -An -c "$TMP/out"), expected $(od -An -c "$TMP/expected")"
}
run_both() {
    run_installed "$1" mirodane 'b\r\na' 'a\r\nb\r\n'
    run_installed "$1" karvelin 'b\r\n\r\na' 'a\r\n\r\nb\r\n'
}
step "running the installed programs"
run_both "$PREFIX/bin"
for program in mirodane karvelin; do
    if readelf -S "$PREFIX/bin/$program" | grep -q '\.comment'; then
        fail "installed bin/$program has a .comment section"
    fi
done

# ---- 3. Debian and RPM packages ----------------------------------------------

[[ -f $BUILD_DIR/CPackConfig.cmake ]] || fail "$BUILD_DIR/CPackConfig.cmake is missing (is cmake/Install.cmake included?)"
PKG=$TMP/package
mkdir -p "$PKG"

# build_package GENERATOR EXTENSION: runs cpack -G GENERATOR into $PKG and
# sets package_file to the one *.EXTENSION file it made.
build_package() {
    local files
    step "cpack -G $1 --config $BUILD_DIR/CPackConfig.cmake -B $PKG"
    (cd "$PKG" && cpack -G "$1" --config "$BUILD_DIR/CPackConfig.cmake" -B "$PKG") > "$TMP/cpack.log" 2>&1 ||
        { cat "$TMP/cpack.log" >&2; fail "cpack -G $1 failed"; }
    shopt -s nullglob
    files=("$PKG"/*."$2")
    shopt -u nullglob
    [[ ${#files[@]} -eq 1 ]] || fail "expected one .$2 in $PKG, found ${#files[@]}"
    package_file=${files[0]}
}

build_package DEB deb
deb=$package_file
step "dpkg-deb -c $(basename "$deb")"
foreign=()
if [[ $(dpkg-deb -f "$deb" Architecture) != "$(dpkg --print-architecture)" ]]; then
    foreign=(--force-architecture)
fi

[[ $(dpkg-deb -f "$deb" Package) == "$project" ]] || fail "package name is not $project"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version is not $version"
maintainer=$(cache_value TEXTSORT_MAINTAINER)
[[ $(dpkg-deb -f "$deb" Maintainer) == "$maintainer" ]] || fail "package maintainer is not '$maintainer'"
if [[ $(cache_value TEXTSORT_STATIC) == ON ]]; then
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ -z $depends ]] || fail "the static programs' package depends on '$depends'"
fi

deb_list=$(printf '%s\n' "${expected_files[@]}" "share/lintian/overrides/$project" | LC_ALL=C sort)
package_list=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort)
if [[ $package_list != "$deb_list" ]]; then
    diff <(printf '%s\n' "$deb_list") <(printf '%s\n' "$package_list") >&2 || true
    fail "the package's files under usr/ differ from the expected list (< expected, > package)"
fi

step "lintian --pedantic -I $(basename "$deb")"
lintian_status=0
lintian --allow-root --pedantic -I "$deb" > "$TMP/lintian.log" 2>&1 || lintian_status=$?
if [[ $lintian_status -ne 0 || -s $TMP/lintian.log ]]; then
    cat "$TMP/lintian.log" >&2
    fail "lintian shows tags (status $lintian_status)"
fi
overrides=$(lintian --allow-root --pedantic -I --show-overrides "$deb" 2>&1 | grep -c '^O: ' || true)
[[ $overrides -eq 2 ]] || fail "lintian used $overrides overrides, expected the 2 for the static programs"

build_package RPM rpm
rpm_file=$package_file
step "rpm -qlp $(basename "$rpm_file")"
rpm_field() { rpm -qp --qf "%{$1}" "$rpm_file" 2> /dev/null; }
[[ $(rpm_field NAME) == "$project" ]] || fail "RPM name is not $project"
[[ $(rpm_field VERSION) == "$version" ]] || fail "RPM version is not $version"
[[ $(rpm_field LICENSE) == MIT ]] || fail "RPM licence is not MIT"
url=$(cache_value TEXTSORT_URL)
[[ $(rpm_field URL) == "$url" ]] || fail "RPM URL is '$(rpm_field URL)', not '$url'"
[[ $(rpm_field PACKAGER) == "$maintainer" ]] || fail "RPM packager is not '$maintainer'"
[[ $(rpm_field SUMMARY) == [A-Z]* ]] || fail "RPM summary '$(rpm_field SUMMARY)' is not capitalised"
[[ $(dpkg-deb -f "$deb" Homepage) == "$url" ]] || fail "package home page is not '$url'"
rpm_list=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm_file" 2> /dev/null |
    awk '$1 !~ /^d/ { print $2 }' | sed 's|^/usr/||' | LC_ALL=C sort)
if [[ $rpm_list != "$expected_list" ]]; then
    diff <(printf '%s\n' "$expected_list") <(printf '%s\n' "$rpm_list") >&2 || true
    fail "the RPM's files under /usr differ from the expected list (< expected, > package)"
fi

step "rpmlint $(basename "$rpm_file")"
rpmlint_status=0
rpmlint -c "$ROOT/cmake/rpm/rpmlint.toml" -r "$ROOT/cmake/rpm/$project.rpmlintrc" "$rpm_file" \
    > "$TMP/rpmlint.log" 2>&1 || rpmlint_status=$?
if [[ $rpmlint_status -ne 0 ]] || grep -q ': [EW]: ' "$TMP/rpmlint.log"; then
    cat "$TMP/rpmlint.log" >&2
    fail "rpmlint reports errors or warnings that cmake/rpm/ does not explain (status $rpmlint_status)"
fi

# The packages were built from the same tree after the install: the uninstall
# target must still find what cmake --install put into the prefix.
step "cmake --build $BUILD_DIR --target uninstall"
cmake --build "$BUILD_DIR" --target uninstall > "$TMP/uninstall.log" ||
    { cat "$TMP/uninstall.log" >&2; fail "the uninstall target failed"; }
prefix_after=$(cd "$PREFIX" && find . | LC_ALL=C sort)
if [[ $prefix_after != "$prefix_before" ]]; then
    diff <(printf '%s\n' "$prefix_before") <(printf '%s\n' "$prefix_after") >&2 || true
    fail "after uninstall the prefix differs from before the install (< before, > after)"
fi

# A prefix that did not exist, below a directory that did not exist either:
# the uninstall takes both away again, and leaves their parent as it was.
NEW_PREFIX=$TMP/new/prefix
step "cmake --install $BUILD_DIR --prefix $NEW_PREFIX, then the uninstall target"
tmp_before=$(cd "$TMP" && find . | LC_ALL=C sort)
cmake --install "$BUILD_DIR" --prefix "$NEW_PREFIX" > "$TMP/install.log" ||
    { cat "$TMP/install.log" >&2; fail "cmake --install into a new prefix failed"; }
run_both "$NEW_PREFIX/bin"
cmake --build "$BUILD_DIR" --target uninstall > "$TMP/uninstall.log" ||
    { cat "$TMP/uninstall.log" >&2; fail "the uninstall target failed"; }
[[ ! -e $TMP/new ]] || fail "after uninstall these are left of a new prefix: $(cd "$TMP" && find new)"
tmp_after=$(cd "$TMP" && find . | LC_ALL=C sort)
[[ $tmp_after == "$tmp_before" ]] || fail "install and uninstall into a new prefix changed its parent"

# ---- 4. dpkg in a scratch root -----------------------------------------------

# check_dpkg_cycle ROOT: installs the package into ROOT with dpkg, where the
# programs must run and man must find both pages, then removes it and checks
# that none of its files is left.
check_dpkg_cycle() {
    local root=$1 dpkg=(dpkg) manpath=() page status
    if [[ $root != / ]]; then
        dpkg=(dpkg "--root=$root")
        manpath=(-M "$root/usr/share/man")
    fi
    "${dpkg[@]}" "${foreign[@]}" -i "$deb" > "$TMP/dpkg.log" 2>&1 || { cat "$TMP/dpkg.log" >&2; fail "dpkg -i failed"; }
    run_both "$root/usr/bin"
    for page in mirodane karvelin; do
        MANPAGER=cat man "${manpath[@]}" "$page" > "$TMP/man.txt" 2>&1 ||
            { cat "$TMP/man.txt" >&2; fail "man $page failed"; }
        grep -q "^NAME" "$TMP/man.txt" || fail "man $page did not show the page"
    done
    "${dpkg[@]}" -r "$project" > "$TMP/dpkg.log" 2>&1 || { cat "$TMP/dpkg.log" >&2; fail "dpkg -r failed"; }
    status=$(dpkg-query "${dpkg[@]:1}" -W -f='${db:Status-Status}' "$project" 2> /dev/null || true)
    [[ -z $status || $status == not-installed ]] || fail "after dpkg -r the package is '$status'"
    for file in "${expected_files[@]}"; do
        [[ ! -e $root/usr/$file ]] || fail "dpkg -r left $root/usr/$file behind"
    done
}

if [[ $(id -u) -eq 0 ]]; then
    SCRATCH=$TMP/root
    mkdir -p "$SCRATCH/var/lib/dpkg/info" "$SCRATCH/var/lib/dpkg/updates" "$SCRATCH/var/lib/dpkg/triggers"
    touch "$SCRATCH/var/lib/dpkg/status" "$SCRATCH/var/lib/dpkg/available"
    step "dpkg -i, man and dpkg -r in a scratch root"
    check_dpkg_cycle "$SCRATCH"
    leftover=$(cd "$SCRATCH" && find . -path ./var -prune -o -print | sed -n 's|^\./||p')
    [[ -z $leftover ]] || fail "dpkg -r left these in the scratch root: $leftover"

    # The RPM the same way, with a database of its own in another root.
    RPM_ROOT=$TMP/rpm-root
    mkdir -p "$RPM_ROOT"
    step "rpm -i and rpm -e in a scratch root"
    rpm --root "$RPM_ROOT" --initdb > "$TMP/rpm.log" 2>&1 &&
        rpm --root "$RPM_ROOT" -i --nodeps ${foreign[@]:+--ignorearch} "$rpm_file" >> "$TMP/rpm.log" 2>&1 ||
        { cat "$TMP/rpm.log" >&2; fail "rpm -i failed"; }
    run_both "$RPM_ROOT/usr/bin"
    rpm --root "$RPM_ROOT" -e "$project" > "$TMP/rpm.log" 2>&1 ||
        { cat "$TMP/rpm.log" >&2; fail "rpm -e failed"; }
    leftover=$(cd "$RPM_ROOT" && find usr ! -type d 2> /dev/null || true)
    [[ -z $leftover ]] || fail "rpm -e left these in the scratch root: $leftover"
else
    step "not root: dpkg and rpm into a scratch root skipped"
fi

# ---- 5. dpkg on a CI machine -------------------------------------------------

if [[ -n ${CI-} && $(id -u) -eq 0 && ${#foreign[@]} -eq 0 ]]; then
    installed=$(dpkg-query -W -f='${db:Status-Status}' "$project" 2> /dev/null || true)
    if [[ -n $installed && $installed != not-installed ]] || [[ -e /usr/bin/mirodane || -e /usr/bin/karvelin ]]; then
        step "CI: $project or its programs are installed here already: dpkg -i on this machine skipped"
    else
        step "CI: dpkg -i, man and dpkg -r on this machine"
        check_dpkg_cycle /
    fi
fi

step "all checks passed"
