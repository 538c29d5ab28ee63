#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite three
# times: a normal build (g++); one with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), which also holds the fuzz targets, so
# that the short fuzz runs reuse its libraries instead of a build of their
# own; and the Windows build (mingw-w64) under Wine, whose package it checks too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== normal build =="
"$root/scripts/build.sh" build -DKIV_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Check
(cd "$root/build" && ctest -j"$jobs" --output-on-failure)

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build (clang, with the fuzz targets) =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$root/scripts/build.sh" build-asan -DKIV_SANITIZE=ON -DKIV_BUILD_FUZZ=ON -DKIV_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Check -DCMAKE_CXX_FLAGS_CHECK="-O1 -gline-tables-only -DNDEBUG"
(cd "$root/build-asan" && ctest -j"$jobs" --output-on-failure)

echo "== Windows build (mingw-w64), run under Wine =="
"$root/scripts/test-windows.sh"

if [ -x "$root/scripts/fuzz.sh" ]; then
  echo "== short fuzz runs =="
  KIV_FUZZ_BUILD="$root/build-asan" "$root/scripts/fuzz.sh" short
fi
