#!/usr/bin/env bash
# The Windows part of the test command (scripts/test.sh runs it): cross-builds
# the programs and the test program with mingw-w64, runs the tests and two
# kivtool commands under Wine, and checks the Windows package.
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

# The package holds the programs, their data file and the README, nothing else.
zip_file=$("$root/scripts/package-windows.sh" "$dir")
contents=$(unzip -Z1 "$zip_file" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort | tr '\n' ' ')
[ "$contents" = "README.txt algo_param_def.ini kivimage.exe kivtool.exe " ] ||
  fail "$zip_file holds: $contents"
unzip -p "$zip_file" '*/README.txt' | grep -q $'\r$' || fail "the README in $zip_file has no Windows line ends"
# The packaged programs: no symbol table, still their resources (version, manifest).
sizes=""
for exe in kivtool.exe kivimage.exe; do
  packed=$build/package/$(basename "$zip_file" .zip)/$exe
  if x86_64-w64-mingw32-objdump -t "$packed" | grep -q '^\['; then fail "$exe in $zip_file keeps its symbol table"; fi
  x86_64-w64-mingw32-objdump -h "$packed" | grep -q ' \.rsrc ' || fail "$exe in $zip_file has no resources"
  sizes="$sizes $exe $(( $(stat -c %s "$packed") / 1024 )) KiB"
done

echo "Windows: build ${build_time} s, Wine prefix ${prefix_time} s, tests under Wine ${tests_time} s; package $zip_file ($sizes )"
