#!/usr/bin/env bash
# The fuzz smoke: builds every fuzz target of fuzz/ in build-fuzz/ (clang 16, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for a fixed time, from its seed
# corpus and what earlier runs found. Fails on any crash, broken invariant, leak, timeout (10 s for
# one input) or out-of-memory (2 GiB); the input that failed is left beside the corpus in
# build-fuzz/fuzz/<subsystem>/ as <target>-crash-* (leak-, timeout-, oom-). What a run finds is
# kept in build-fuzz/, never in the source tree.
#
#   scripts/check-fuzz.sh                # each target 20 s, as CI runs it
#   scripts/check-fuzz.sh 300            # a longer run: each target 5 minutes
#   scripts/check-fuzz.sh 20 -DCMAKE_CXX_COMPILER_LAUNCHER=ccache    # more configure options
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
shift || true
build="$root/build-fuzz"

cmake -S "$root" -B "$build" -DTTS_FUZZ=ON -DTTS_WERROR=ON -DTTS_FUZZ_SECONDS="$seconds" \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 "$@"
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" -L fuzz --output-on-failure --parallel "$(nproc)"
