#!/usr/bin/env bash
# Builds the Linux programs for arm64 (aarch64) and for s390x, a big-endian
# machine, with Debian's cross compilers, and runs every test on them under
# qemu-user: the unit tests in the cross build (its toolchain file names qemu
# as the emulator), then the end-to-end tests, the manual-page examples and
# the sort agreement of the native build, which start the cross-built
# programs through qemu. The arm64 build's .deb and .rpm must carry its
# architecture and pass the installation checks of .ci/check-install.sh.
# Each architecture's time is printed.
#
# Usage: .ci/cross.sh [LINUX_BUILD_DIR [ARCH...]]   (build; aarch64 s390x)
# Needs: the cross group of .ci/install-deps.sh, and what the Linux build and
# the package checks need.
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build}
shift || true
arches=("$@")
[[ ${#arches[@]} -gt 0 ]] || arches=(aarch64 s390x)

echo "== Linux build of the tests"
cmake -S . -B "$linux" >/dev/null
cmake --build "$linux" -j4

# check_package_arch BUILD_DIR DEB_ARCH RPM_ARCH: the packages that cpack
# makes from the build say they are for that architecture.
check_package_arch() {
    local config out generator deb_arch rpm_arch
    config=$(cd "$1" && pwd)/CPackConfig.cmake
    out=$(mktemp -d)
    for generator in DEB RPM; do
        (cd "$out" && cpack -G "$generator" --config "$config" -B "$out" >cpack.log 2>&1) ||
            { cat "$out/cpack.log" >&2; exit 1; }
    done
    deb_arch=$(dpkg-deb -I "$out"/*.deb | sed -n 's/^ Architecture: //p')
    rpm_arch=$(rpm -qp --qf '%{ARCH}' "$out"/*.rpm 2>/dev/null)
    rm -rf "$out"
    if [[ $deb_arch != "$2" || $rpm_arch != "$3" ]]; then
        echo "packages of $1: Architecture: $deb_arch, RPM ARCH $rpm_arch; expected $2, $3" >&2
        exit 1
    fi
    echo "packages of $1: Architecture: $deb_arch, RPM ARCH $rpm_arch"
}

times=()
for arch in "${arches[@]}"; do
    start=$SECONDS
    dir=build-$arch
    qemu=qemu-$arch-static
    echo "== $arch: build"
    cmake --toolchain "cmake/$arch-linux-gnu.cmake" -S . -B "$dir" >/dev/null
    cmake --build "$dir" -j4
    file "$dir/bin/mirodane"

    echo "== $arch: unit tests under $qemu"
    ctest --test-dir "$dir" -j4 --output-on-failure

    echo "== $arch: end-to-end tests, manual-page examples, sort agreement under $qemu"
    TEXTSORT_RUNNER=$qemu TEXTSORT_BIN_DIR=$PWD/$dir/bin \
        ctest --test-dir "$linux" -L e2e -j4 --output-on-failure

    if [[ $arch == aarch64 ]]; then
        echo "== $arch: packages"
        check_package_arch "$dir" arm64 aarch64
        TEXTSORT_RUNNER=$qemu bash .ci/check-install.sh "$dir"
    fi
    times+=("$arch $((SECONDS - start)) s")
done
echo "== cross builds: ${times[*]}"
