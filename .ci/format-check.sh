#!/usr/bin/env bash
# Checks that every C++ source and header of the programs, the tests, the
# fuzz targets and the benchmarks is laid out as .clang-format says: prints
# what clang-format would change, and fails when it would change anything.
# Installs clang-format first when it is missing.
#
# Usage: .ci/format-check.sh         CLANG_FORMAT names the program (default clang-format)
set -euo pipefail
cd "$(dirname "$0")/.."

CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
command -v "$CLANG_FORMAT" > /dev/null || bash .ci/install-deps.sh format

mapfile -t files < <(find textlib linesort parasort tests fuzz bench -type f \
                         \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
echo "format-check: $("$CLANG_FORMAT" --version), ${#files[@]} files"
"$CLANG_FORMAT" --dry-run -Werror "${files[@]}"
