#!/usr/bin/env bash
# The package part of the test command (scripts/test.sh runs it): makes the
# Debian package from a build tree, unpacks it into a scratch root with
# dpkg -x and checks that the installed programs work from there: kivtool's
# reset on the simulated module, the data files found in share/kivtools (and
# in KIVTOOLS_DATA_DIR), the manual pages, the bash completion and the
# desktop entry; then lintian.
#   scripts/test-package.sh [BUILD_DIR]   (default build-deb, see scripts/package-deb.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-deb}

fail() { echo "test-package: $*" >&2; exit 1; }

deb=$("$root/scripts/package-deb.sh" "$dir")
scratch=$root/$dir/deb-test
rm -rf "$scratch"
mkdir -p "$scratch/root" "$scratch/work"
dpkg-deb -x "$deb" "$scratch/root"
inst=$scratch/root
bin=$inst/usr/bin
share=$inst/usr/share

# The package's dependencies come from the programs' libraries (the kernel's
# hidraw nodes need none).
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libstdc++6; do
  [[ $depends == *"$lib "* || $depends == *"$lib," || $depends == *"$lib" ]] ||
    fail "the package does not depend on $lib: $depends"
done

# Every program and file where it belongs, nothing beside the programs.
for f in usr/bin/kivtool usr/bin/kivimage usr/bin/kivconsole usr/share/kivtools/algo_param_def.ini \
         usr/lib/udev/rules.d/70-kiv-touch.rules usr/share/applications/kivconsole.desktop \
         usr/share/icons/hicolor/scalable/apps/kivconsole.svg usr/share/bash-completion/completions/kivtool \
         usr/share/man/man1/kivtool.1.gz usr/share/man/man1/kivimage.1.gz usr/share/man/man1/kivconsole.1.gz \
         usr/share/doc/kivtools/copyright; do
  [ -f "$inst/$f" ] || fail "$deb lacks /$f"
done
extra=$(ls "$bin" | grep -vxE 'kivtool|kivimage|kivconsole' || true)
[ -z "$extra" ] || fail "/usr/bin holds more than the programs: $extra"

# The programs as installed, with no data directory from the environment.
run() { (cd "$scratch/work" && env -u KIVTOOLS_DATA_DIR QT_QPA_PLATFORM=offscreen "$@"); }

out=$(run "$bin/kivtool" --sim reset) || fail "the installed kivtool --sim reset failed:"$'\n'"$out"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "Touch Stat: Enable" ] ||
  fail "the installed kivtool --sim reset did not end with \"Touch Stat: Enable\":"$'\n'"$out"
run "$bin/kivconsole" --version >/dev/null 2>&1 || fail "the installed kivconsole does not start"

# A model configuration Get needs the algorithm parameter names: the package
# has them only in share/kivtools, so the Get works only if they are found there.
out=$(run "$bin/kivtool" --sim model-config get m.ini 2>&1) ||
  fail "the installed kivtool did not find share/kivtools/algo_param_def.ini:"$'\n'"$out"
[[ $out == *"Generate model configuration File OK!"* ]] || fail "model-config get said:"$'\n'"$out"
# Without it the Get fails and names every place looked at ...
mkdir -p "$scratch/data"
mv "$share/kivtools/algo_param_def.ini" "$scratch/data/"
if out=$(run "$bin/kivtool" --sim model-config get m.ini 2>&1); then
  fail "model-config get worked without a definition file:"$'\n'"$out"
fi
places="No algo_param_def.ini in any of the places looked at: $bin/algo_param_def.ini or $share/kivtools/algo_param_def.ini"
[[ $out == *"$places"* ]] || fail "model-config get without a definition file did not name the places:"$'\n'"$out"
# ... and the folder KIVTOOLS_DATA_DIR names is looked in last.
out=$(run env KIVTOOLS_DATA_DIR="$scratch/data" "$bin/kivtool" --sim model-config get m.ini 2>&1) ||
  fail "kivtool did not find the definition file in KIVTOOLS_DATA_DIR:"$'\n'"$out"
mv "$scratch/data/algo_param_def.ini" "$share/kivtools/"

# The manual pages render without warnings and hold the commands' sections.
for page in kivtool kivimage kivconsole; do
  file=$share/man/man1/$page.1.gz
  text=$(MANWIDTH=80 man --warnings -l "$file" 2>"$scratch/man-warnings") || fail "man -l $file failed"
  [ ! -s "$scratch/man-warnings" ] || fail "man -l $file warns:"$'\n'"$(cat "$scratch/man-warnings")"
  [[ $text == *"$page - "* ]] || fail "man -l $file has no NAME line:"$'\n'"$text"
done
text=$(MANWIDTH=80 man -l "$share/man/man1/kivtool.1.gz")
for want in "kivtool model-config set" "kivtool cali get" "KIVTOOLS_DATA_DIR"; do
  [[ $text == *"$want"* ]] || fail "the kivtool manual page lacks \"$want\""
done

# The completion script loads and completes.
completion=$share/bash-completion/completions/kivtool
[ "$(bash -c "source '$completion' && complete -p kivtool")" = "complete -F _kivtool kivtool" ] ||
  fail "$completion does not load in bash"
got=$(bash -c "source '$completion'; COMP_WORDS=(kivtool model-config ''); COMP_CWORD=2; _kivtool; echo \${COMPREPLY[*]}")
[ "$got" = "get set diff bin2txt" ] || fail "kivtool model-config <TAB> gave: $got"

# The desktop entry starts the console's service window.
grep -qx 'Exec=kivconsole --service' "$share/applications/kivconsole.desktop" ||
  fail "the desktop entry does not start kivconsole --service"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$share/applications/kivconsole.desktop" || fail "the desktop entry is not valid"
fi

# Lintian: no error or warning (scripts/install-deps.sh installs it).
if command -v lintian >/dev/null; then
  status=0
  report=$(lintian --display-info --fail-on error,warning "$deb" 2>&1) || status=$?
  report=$(printf '%s\n' "$report" | grep -v 'running with root privileges' || true)
  echo "lintian $(basename "$deb"): ${report:-no tags}"
  [ "$status" -eq 0 ] || fail "lintian found errors or warnings"
else
  fail "lintian is missing; scripts/install-deps.sh installs it"
fi
echo "Package: $deb"
