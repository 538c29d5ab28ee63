#!/usr/bin/env bash
# The Windows part of the test command (scripts/test.sh runs it): cross-builds
# the programs and the test program with mingw-w64, runs the tests, two
# kivtool commands and the unattended console under Wine, checks the
# programs' imports and the Windows package, and last runs the programs
# through Wine's HID stack over a real kernel's hidraw devices
# (scripts/test-kernel-hid.sh windows, in a VM; it needs the normal build's
# kiv_kernel_hid_tests and builds it when missing).
#   scripts/test-windows.sh [BUILD_DIR]   (default build-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-windows}
build=$root/$dir

# Wine quiet, headless and kept inside the build folder; no prompts to install
# its .NET and HTML engines.
export WINEDEBUG=-all
export WINEPREFIX=$build/wine
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)

seconds() { date +%s; }

start=$(seconds)
"$root/scripts/build.sh" "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DKIV_SANITIZE=OFF \
  -DCMAKE_BUILD_TYPE=Check
build_time=$(( $(seconds) - start ))

start=$(seconds)
# The first start makes the Wine prefix; kept apart from the tests' time.
"$wine" cmd /c exit >/dev/null 2>&1 || true
# Windows without a display: Wine's null graphics driver (the console's service
# window is created and driven, never seen).
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
# The desktop process of the prefix's first start keeps the driver it started
# with (none works without a display) until the Wine server ends: wait for it,
# so the next start takes the null driver.
wineserver=$(command -v wineserver || command -v wineserver64 || echo /usr/lib/wine/wineserver)
"$wineserver" -w || true
prefix_time=$(( $(seconds) - start ))

start=$(seconds)
(cd "$build" && ctest --output-on-failure)
tests_time=$(( $(seconds) - start ))

fail() { echo "test-windows: $*" >&2; exit 1; }

# The simulated module's reset, through the Windows program.
out=$("$wine" "$build/bin/kivtool.exe" --sim reset | tr -d '\r') || fail "kivtool.exe --sim reset failed"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "Touch Stat: Enable" ] ||
  fail "kivtool.exe --sim reset did not end with \"Touch Stat: Enable\":"$'\n'"$out"

# The native HID backend: Wine has no module, which must be said cleanly.
set +e
out=$("$wine" "$build/bin/kivtool.exe" list 2>&1 | tr -d '\r')
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || fail "kivtool.exe list ended with status $status:"$'\n'"$out"
[ "$out" = "No module found." ] || fail "kivtool.exe list said:"$'\n'"$out"

# The console, unattended: no window, Reset three seconds after start, status
# 0 once the simulated module came back. Its memo's lines reach stdout; its
# log goes to a file (a relative path: the program sees Windows paths).
rm -f "$build/kivconsole-unattended.log"
set +e
out=$(cd "$build" && timeout 120 "$wine" bin/kivconsole.exe --sim --log kivconsole-unattended.log 2>&1 | tr -d '\r')
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || fail "kivconsole.exe --sim ended with status $status (124: still running after 120 s):"$'\n'"$out"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "Touch Stat: Enable" ] ||
  fail "kivconsole.exe --sim did not end with \"Touch Stat: Enable\":"$'\n'"$out"
grep -q "Wait the device reset" "$build/kivconsole-unattended.log" ||
  fail "kivconsole.exe --sim --log wrote no reset into its log"

# The console's service window: a button pressed once it is shown, then the
# memo and the edits as the window shows them (CR LF lines).
rm -f "$build/kivconsole-service.txt"
set +e
out=$(cd "$build" && timeout 120 "$wine" bin/kivconsole.exe --service --sim --test-press btn_ver_info \
  --test-memo kivconsole-service.txt 2>&1 | tr -d '\r')
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || fail "kivconsole.exe --service ended with status $status:"$'\n'"$out"
shown=$(tr -d '\r' < "$build/kivconsole-service.txt")
expected=$'Get version string done.\n\nedt_boot=1.0.0000.1\nedt_normal=2.3.1204.1\nedt_update=2.3.1204.1\nEdit1=Edit1'
[ "$shown" = "$expected" ] || fail "kivconsole.exe --service showed, after Version InFo:"$'\n'"$shown"

# Windows programs (the console without a console window) that import system DLLs only.
headers=$(x86_64-w64-mingw32-objdump -p "$build/bin/kivconsole.exe")
grep -q '^Subsystem[[:space:]]*00000002' <<<"$headers" || fail "kivconsole.exe is not a Windows GUI program"
system_dlls='^(kernel32|user32|gdi32|comctl32|comdlg32|advapi32|shell32|ole32|oleaut32|hid|setupapi|cfgmgr32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+|ws2_32|bcrypt|version|shlwapi|uxtheme)\.dll$'
for exe in kivtool.exe kivconsole.exe kivimage.exe; do
  others=$(x86_64-w64-mingw32-objdump -p "$build/bin/$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    tr 'A-Z' 'a-z' | grep -Ev "$system_dlls" || true)
  [ -z "$others" ] || fail "$exe imports DLLs that are not the system's: $others"
done

# The package holds the programs, their data file and the README, nothing else.
zip_file=$("$root/scripts/package-windows.sh" "$dir")
contents=$(unzip -Z1 "$zip_file" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort | tr '\n' ' ')
[ "$contents" = "README.txt algo_param_def.ini kivconsole.exe kivimage.exe kivtool.exe " ] ||
  fail "$zip_file holds: $contents"
unzip -p "$zip_file" '*/README.txt' | grep -q $'\r$' || fail "the README in $zip_file has no Windows line ends"
# The packaged programs: no symbol table, still their resources (version, manifest).
sizes=""
for exe in kivtool.exe kivconsole.exe kivimage.exe; do
  packed=$build/package/$(basename "$zip_file" .zip)/$exe
  if x86_64-w64-mingw32-objdump -t "$packed" | grep -q '^\['; then fail "$exe in $zip_file keeps its symbol table"; fi
  x86_64-w64-mingw32-objdump -h "$packed" | grep -q ' \.rsrc ' || fail "$exe in $zip_file has no resources"
  sizes="$sizes $exe $(( $(stat -c %s "$packed") / 1024 )) KiB"
done

# The programs on Wine's HID stack, against simulated modules served on a
# real kernel (docs/real-hid-stack.md). Its own line says how it went.
start=$(seconds)
KIV_WINDOWS_BUILD=$build "$root/scripts/test-kernel-hid.sh" windows
real_stack_time=$(( $(seconds) - start ))

echo "Windows: build ${build_time} s, Wine prefix ${prefix_time} s, tests under Wine ${tests_time} s," \
  "real HID stack ${real_stack_time} s; package $zip_file ($sizes )"
