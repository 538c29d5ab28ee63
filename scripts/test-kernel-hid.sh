#!/usr/bin/env bash
# The real HID stacks: the programs against simulated modules put on a real
# kernel's HID stack through /dev/uhid (kivuhid), in a VM with Debian's
# kernel (scripts/kernel-vm.sh). Part of scripts/test.sh.
#
#   scripts/test-kernel-hid.sh linux     kivtool through the kernel's hidraw: every
#                                        command beside the same on --sim, the faults
#                                        only a real stack shows, and a station of
#                                        four modules with the normal kivtool and with
#                                        AddressSanitizer and ThreadSanitizer builds
#   scripts/test-kernel-hid.sh windows   kivtool.exe and kivconsole.exe through Wine's
#                                        HID stack over the same devices, beside the
#                                        Linux kivtool on --sim (docs/real-hid-stack.md);
#                                        the Windows build from KIV_WINDOWS_BUILD
#                                        (default build-windows/)
#   scripts/test-kernel-hid.sh           both (the Windows part where it is built)
#
# Needs the normal build (build/; the windows part builds its test program
# when missing); builds the ThreadSanitizer kivtool
# (build-tsan/) and the AddressSanitizer one (build-asan/) when missing. Each
# part ends with one line "real HID stack (PART): N passed, M failed"; the
# VM's console and every test's output stay in build-vm/PART/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
parts=("$@")
if [ ${#parts[@]} -eq 0 ]; then
  parts=(linux)
  [ -x "$root/build-windows/bin/kivtool.exe" ] && parts+=(windows)
fi

# Counts one gtest run's results from its log into $passed and $failed.
count_results() {
  local log=$1 p f
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log" | tail -1)
  f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below:.*/\1/p' "$log" | tail -1)
  if [ -z "$p" ] && [ -z "$f" ]; then f=1; fi  # it did not get to its summary
  passed=$((passed + ${p:-0}))
  failed=$((failed + ${f:-0}))
}

# Runs `script` in the VM with folder `dir`, then sums the gtest logs named in it.
run_part() {
  local part=$1 dir=$2 script=$3 seconds=$4
  local began=$SECONDS status=0
  "$root/scripts/kernel-vm.sh" run "$dir" "$script" "$seconds" || status=$?
  passed=0 failed=0
  for log in "$dir"/*.log; do
    [ "$(basename "$log")" = console.log ] && continue
    count_results "$log"
  done
  [ "$status" -eq 0 ] || failed=$((failed > 0 ? failed : 1))
  echo "real HID stack ($part): $passed passed, $failed failed ($((SECONDS - began)) s; logs in $dir)"
  if [ "$failed" -gt 0 ]; then
    for log in "$dir"/*.log; do
      [ "$(basename "$log")" = console.log ] && continue
      grep -q "FAILED" "$log" && { echo "--- $log"; cat "$log"; }
    done
    [ "$status" -eq 0 ] || { echo "--- $dir/console.log"; tail -50 "$dir/console.log"; }
    return 1
  fi
}

linux_part() {
  local dir="$root/build-vm/linux"
  rm -rf "$dir" && mkdir -p "$dir"
  [ -x "$root/build/bin/kiv_kernel_hid_tests" ] || { echo "test-kernel-hid: build/ has no kiv_kernel_hid_tests" >&2; exit 1; }
  [ -x "$root/build-asan/bin/kivtool" ] ||
    (cd "$root" && cmake --preset sanitize >/dev/null && cmake --build --preset sanitize --target kivtool)
  (cd "$root" && cmake --preset threads >/dev/null && cmake --build --preset threads)
  cat > "$dir/run.sh" <<SCRIPT
cd /tmp
tests=$root/build/bin/kiv_kernel_hid_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
KIV_RECORDING_DIR=$dir/recordings \$tests --gtest_filter='-RealStackStation.*:RealStackWine.*' > $dir/kivtool.log 2>&1
for variant in build build-asan build-tsan; do
  KIV_KIVTOOL=$root/\$variant/bin/kivtool \$tests --gtest_filter='RealStackStation.*' > $dir/station-\$variant.log 2>&1
done
SCRIPT
  run_part linux "$dir" "$dir/run.sh" 600
}

windows_part() {
  local dir="$root/build-vm/windows"
  local bin="${KIV_WINDOWS_BUILD:-$root/build-windows}/bin"
  rm -rf "$dir" && mkdir -p "$dir"
  [ -x "$bin/kivtool.exe" ] || { echo "test-kernel-hid: $bin holds no Windows build" >&2; exit 1; }
  # The Linux test program serves the modules and runs the .exe files under Wine.
  [ -x "$root/build/bin/kiv_kernel_hid_tests" ] ||
    (cd "$root" && cmake --preset normal >/dev/null && cmake --build --preset normal --target kiv_kernel_hid_tests)
  # Made on the host, where Wine starts in seconds; not counted in the VM's time.
  "$root/scripts/wine-hid-prefix.sh" "$dir/prefix"
  cat > "$dir/run.sh" <<SCRIPT
cd /tmp
# Wine hears of the devices the tests make and destroy through udev's events.
/lib/systemd/systemd-udevd --daemon
export WINEPREFIX=$dir/prefix WINEDEBUG=-all KIV_WINDOWS_BIN=$bin
unset DISPLAY WAYLAND_DISPLAY
$root/build/bin/kiv_kernel_hid_tests --gtest_filter='RealStackWine.*' > $dir/wine.log 2>&1
SCRIPT
  local status=0
  run_part windows "$dir" "$dir/run.sh" 900 || status=$?
  # Some 700 MB of Wine's files, of no use once the tests have run.
  rm -rf "$dir/prefix"
  return "$status"
}

status=0
for part in "${parts[@]}"; do
  case "$part" in
    linux) linux_part || status=1 ;;
    windows) windows_part || status=1 ;;
    *) echo "usage: $0 [linux] [windows]" >&2; exit 2 ;;
  esac
done
exit "$status"
