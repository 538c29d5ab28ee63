#!/usr/bin/env bash
# Installs what is missing, checks the sources' formatting, then builds and
# runs the whole test suite three times: a normal build (g++), whose Debian
# package it makes and checks; one with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), which also holds the fuzz targets, so
# that the short fuzz runs reuse its libraries instead of a build of their
# own; and the Windows build (mingw-w64) under Wine, whose package it checks too.
# Between the second and the third, the programs meet the real HID stack:
# simulated modules put behind /dev/uhid in a VM with Debian's kernel,
# reached through the kernel's hidraw nodes (and, in the Windows stage, through
# Wine's HID stack), scripts/test-kernel-hid.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# The three builds are the presets of CMakePresets.json (cmake --list-presets).
build_preset() {
  (cd "$root" && cmake --preset "$1" >/dev/null && cmake --build --preset "$1")
}

echo "== formatting (clang-format 14) =="
"$root/scripts/format.sh" --check

echo "== normal build =="
build_preset normal
(cd "$root" && ctest --preset normal -j"$jobs")

echo "== Debian package (from the normal build), installed into a scratch root =="
"$root/scripts/test-package.sh" build

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build (clang, with the fuzz targets) =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build_preset sanitize
(cd "$root" && ctest --preset sanitize -j"$jobs")

echo "== the real HID stack: the simulated modules behind /dev/uhid in a VM with Debian's kernel =="
"$root/scripts/test-kernel-hid.sh" linux

echo "== Windows build (mingw-w64), run under Wine =="
"$root/scripts/test-windows.sh"

if [ -x "$root/scripts/fuzz.sh" ]; then
  echo "== short fuzz runs =="
  KIV_FUZZ_BUILD="$root/build-asan" "$root/scripts/fuzz.sh" short
fi
