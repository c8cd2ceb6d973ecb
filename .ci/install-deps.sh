#!/usr/bin/env bash
# Installs the Debian packages that a group of checks needs, with apt-get
# (as root, or through sudo). Packages already installed are not asked for
# again, and nothing runs when all of them are there.
#
# Usage: .ci/install-deps.sh GROUP...          installs the groups' packages
#        .ci/install-deps.sh --list GROUP...   prints them, one a line
#
# Groups:
#   build     the programs: compiler, CMake, make
#   test      the test suite (with build)
#   bench     the benchmarks
#   package   the installation checks: manual-page lint, man, lintian, the
#             RPM build and rpmlint
#   fuzz      the fuzz targets: clang with libFuzzer
#   valgrind  the valgrind run
#   windows   the Windows programs: the cross compiler, wine, zip, the
#             installer tools (wixl, msibuild)
#   format    the layout check of the sources: clang-format
#   cross     the arm64 and s390x programs: the cross compilers, qemu-user,
#             the GoogleTest sources, file
set -euo pipefail

packages_of() {
    case $1 in
        build) echo cmake g++ make ;;
        test) echo libgtest-dev strace ;;
        bench) echo libbenchmark-dev ;;
        package) echo lintian man-db mandoc rpm rpmlint ;;
        fuzz) echo clang libclang-rt-14-dev ;;
        valgrind) echo valgrind ;;
        windows) echo g++-mingw-w64-x86-64 wine64 wine zip unzip mandoc wixl msitools ;;
        format) echo clang-format ;;
        cross) echo g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user-static googletest file ;;
        *)
            echo "install-deps: unknown group '$1'" >&2
            return 1
            ;;
    esac
}

list=no
if [[ ${1-} == --list ]]; then
    list=yes
    shift
fi
if [[ $# -eq 0 ]]; then
    echo "usage: $0 [--list] GROUP...   (build test bench package fuzz valgrind windows format cross)" >&2
    exit 2
fi

wanted=()
for group in "$@"; do
    read -r -a names <<< "$(packages_of "$group")"
    wanted+=("${names[@]}")
done

if [[ $list == yes ]]; then
    printf '%s\n' "${wanted[@]}"
    exit 0
fi

missing=()
for name in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$name" 2> /dev/null || true)
    [[ $status == installed ]] || missing+=("$name")
done
[[ ${#missing[@]} -gt 0 ]] || exit 0

if ! command -v apt-get > /dev/null; then
    echo "install-deps: no apt-get here; install these yourself: ${missing[*]}" >&2
    exit 1
fi
as_root=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo > /dev/null || {
        echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
        exit 1
    }
    as_root=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Another apt-get on the same machine holds the lock for a while: wait for it.
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600)
if ! { "${apt[@]}" update && "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; } > "$log" 2>&1; then
    cat "$log" >&2
    echo "install-deps: apt-get failed" >&2
    exit 1
fi
