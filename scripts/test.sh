#!/usr/bin/env bash
# Set-up, build and the whole test suite, then the Windows program cross-compiled and its tests
# under Wine. `scripts/test.sh --sanitize` does the Debian part in a separate build with
# AddressSanitizer and UndefinedBehaviorSanitizer; `scripts/test.sh --thread` builds and runs the
# threaded tests alone (tests/CMakeLists.txt lists them) with ThreadSanitizer, where any report
# fails its test.
set -euo pipefail
case "${1:-}" in
  "" | --sanitize | --thread) ;;
  *) echo "usage: scripts/test.sh [--sanitize | --thread]" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build"
flags=(-DTTS_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build="$root/build-sanitize"
  flags+=(-DTTS_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
elif [ "${1:-}" = "--thread" ]; then
  build="$root/build-thread"
  # Optimised, as ThreadSanitizer is meant to be run: its checks of every access already slow the
  # program several times over.
  flags+=(-DTTS_SANITIZE_THREADS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  # The suppressions name only libraries built without ThreadSanitizer (the file says why each).
  export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/tests/thread_sanitizer.supp"
else
  # First: the Debian build's end-to-end test of the Windows program runs the programs it made.
  # The Windows HTTP tests ask the Debian build's test servers for their peers; only the path is
  # needed now, the program is built below before any test runs.
  "$root/scripts/build-windows.sh" "$root/build-windows" -DTTS_WERROR=ON \
    -DTTS_TEST_SERVERS_PROGRAM="$build/tests/support/tts-test-servers"
  flags+=(-DTTS_WINDOWS_BUILD_DIR="$root/build-windows")
fi

cmake -S "$root" -B "$build" "${flags[@]}"
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600

if [ -z "${1:-}" ]; then
  ctest --test-dir "$root/build-windows" --output-on-failure --parallel "$(nproc)" --timeout 600
fi
