#!/usr/bin/env bash
# Builds the 64-bit Windows program and its test programs, cross-compiled with mingw-w64, into
# build-windows/ (or the directory given), and the distributable: dist/ there holds the zip and the
# installer. Further arguments go to CMake's configure step.
#
#   scripts/build-windows.sh                     # build-windows/
#   scripts/build-windows.sh /tmp/win -DTTS_WERROR=ON
#
# Run the tests under Wine afterwards with: ctest --test-dir build-windows
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}
shift || true

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" "$@"
cmake --build "$build" --parallel "$(nproc)"
