#!/usr/bin/env bash
# Makes the Debian package of the Linux programs:
#   scripts/package-deb.sh [BUILD_DIR]   (default build-deb: a Release build of its own
#                                         with Debian's hardened compiler and linker flags)
# Builds BUILD_DIR (configuring build-deb first when it is not there), installs
# it into a staging tree under /usr (cmake --install --strip), adds the
# package's documents and control files and packs it with dpkg-deb. Its
# dependencies are computed from the programs' shared libraries
# (dpkg-shlibdeps). Prints the path of the .deb file.
#
# The Maintainer field is DEBFULLNAME <DEBEMAIL> when both are set, otherwise
# git's user.name <user.email> of this repository, otherwise the author of the
# last commit.
set -euo pipefail
umask 022
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-deb}
build=$root/$dir

fail() { echo "package-deb: $*" >&2; exit 1; }
for tool in dpkg-deb dpkg-shlibdeps help2man; do
  command -v "$tool" >/dev/null || fail "$tool is missing; scripts/install-deps.sh installs it."
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  [ "$dir" = build-deb ] || fail "$build is not a build tree; build it first or leave out BUILD_DIR."
  # Debian's compiler and linker flags, with every hardening feature.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_SANITIZE=OFF -DKIV_BUILD_TESTS=OFF \
    -DKIV_BUILD_BENCHMARKS=OFF "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >/dev/null
fi
# The package is for the system it is built on: no sanitizer, no cross build.
grep -qx 'KIV_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && fail "$build is a sanitizer build; package a normal one."
grep -q '^CMAKE_TOOLCHAIN_FILE:' "$build/CMakeCache.txt" && fail "$build is a cross build; scripts/package-windows.sh packs that."
grep -qx 'KIV_BUILD_GUI:BOOL=ON' "$build/CMakeCache.txt" || fail "$build does not build the console (KIV_BUILD_GUI=OFF)."
cmake --build "$build" >&2

version=$(sed -n 's/^project(kivtools VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
arch=$(dpkg --print-architecture)
git_name=$(git -C "$root" config user.name || true)
git_email=$(git -C "$root" config user.email || true)
if [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then
  maintainer="$DEBFULLNAME <$DEBEMAIL>"
elif [ -n "$git_name" ] && [ -n "$git_email" ]; then
  maintainer="$git_name <$git_email>"
else  # a fresh clone without a git identity: the last commit's author
  maintainer=$(git -C "$root" log -1 --format='%an <%ae>')
fi

work=$build/deb
stage=$work/kivtools
rm -rf "$work"
mkdir -p "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >/dev/null
strip --remove-section=.comment --remove-section=.note "$stage"/usr/bin/*
for page in kivtool kivimage kivconsole; do
  [ -f "$stage/usr/share/man/man1/$page.1" ] || fail "the build made no manual page $page.1 (is help2man installed?)"
done

# Debian's forms: manual pages and documents compressed, the copyright file
# and a changelog of this version in the package's documents.
gzip -9n "$stage"/usr/share/man/man1/*.1
doc=$stage/usr/share/doc/kivtools
mkdir -p "$doc"
cp "$root/packaging/debian/copyright" "$doc/copyright"
commit_date=$(git -C "$root" log -1 --format=%cD 2>/dev/null || date -R)
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
printf 'kivtools (%s) unstable; urgency=medium\n\n  * Built from the kivtools sources at commit %s.\n\n -- %s  %s\n' \
  "$version" "$commit" "$maintainer" "$commit_date" | gzip -9n > "$doc/changelog.gz"
gzip -9n < "$root/README.md" > "$doc/README.md.gz"
install -D -m 0644 "$root/packaging/debian/lintian-overrides" "$stage/usr/share/lintian/overrides/kivtools"

# The dependencies: the packages of the shared libraries the programs link.
shlibs=$work/shlibs
mkdir -p "$shlibs/debian"
printf 'Source: kivtools\n\nPackage: kivtools\nArchitecture: any\n' > "$shlibs/debian/control"
programs=("$stage"/usr/bin/*)
depends=$(cd "$shlibs" && dpkg-shlibdeps -O "${programs[@]}" 2>"$work/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p') ||
  fail "dpkg-shlibdeps failed: $(cat "$work/shlibdeps.log")"
[ -n "$depends" ] || fail "dpkg-shlibdeps found no dependencies: $(cat "$work/shlibdeps.log")"

mkdir -p "$stage/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$maintainer|" -e "s|@SIZE@|$size|" \
  -e "s|@DEPENDS@|$depends|" "$root/packaging/debian/control.in" > "$stage/DEBIAN/control"
install -m 0755 "$root/packaging/debian/postinst" "$root/packaging/debian/postrm" "$stage/DEBIAN/"
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"

deb=$build/kivtools_${version}_${arch}.deb
rm -f "$build"/kivtools_*.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
