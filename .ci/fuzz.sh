#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer with AddressSanitizer and UBSan)
# and runs every one of them for a bounded time on a scratch copy of its seed
# corpus, all at once. Fails on any crash, leak, timeout or broken property;
# the fuzzer's report and the input that showed the fault, in base64, are
# then printed. On success it prints one line per target.
#
# Usage: .ci/fuzz.sh [BUILD_DIR]     BUILD_DIR defaults to build-fuzz
#   FUZZ_SECONDS   seconds per target (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-30}
TARGETS=(tokenizer line_options paragraph_options mirodane_run karvelin_run file_handling)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# clang with libFuzzer, installed when a fresh machine lacks it.
fuzzer_links() {
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
        clang++ -x c++ -fsanitize=fuzzer - -o "$WORK/probe" >/dev/null 2>&1
}
if ! fuzzer_links; then
    if command -v apt-get >/dev/null; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev >/dev/null
    fi
    fuzzer_links || { echo "fuzz: clang++ cannot build a libFuzzer target" >&2; exit 1; }
fi

if ! { cmake -S . -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DTEXTSORT_FUZZ=ON -DTEXTSORT_TESTS=OFF &&
       cmake --build "$BUILD" -j "$(nproc)"; } >"$WORK/build.log" 2>&1; then
    cat "$WORK/build.log"
    echo "fuzz: build failed" >&2
    exit 1
fi

# New inputs go to the scratch directory, the first one named; the committed
# seeds are only read. Descriptor 2 is closed for the target (-close_fd_mask=2)
# while the fuzzer and the sanitizers keep reporting into the log.
pids=()
for t in "${TARGETS[@]}"; do
    mkdir -p "$WORK/$t/corpus"
    "$BUILD/bin/fuzz_$t" -max_total_time="$FUZZ_SECONDS" -timeout=10 -close_fd_mask=2 \
        -artifact_prefix="$WORK/$t/" "$WORK/$t/corpus" "fuzz/corpus/$t" >"$WORK/$t/log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!TARGETS[@]}"; do
    t=${TARGETS[$i]}
    status=0
    wait "${pids[$i]}" || status=$?
    artifacts=$(find "$WORK/$t" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' \) | sort)
    if [[ $status -eq 0 && -z $artifacts ]]; then
        runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$WORK/$t/log" | tail -n 1)
        echo "fuzz_$t: ${runs:-?} runs in ${FUZZ_SECONDS} s, corpus $(find "$WORK/$t/corpus" -type f | wc -l) new inputs"
        continue
    fi
    failed=1
    echo "== fuzz_$t FAILED (exit $status); its log:"
    tail -n 100 "$WORK/$t/log"
    for a in $artifacts; do
        echo "== reproducer $(basename "$a") ($(wc -c <"$a") bytes), base64:"
        base64 -w 76 "$a"
        echo "== replay: decode it into a file F, then run $BUILD/bin/fuzz_$t F"
    done
done
exit "$failed"
