#!/usr/bin/env bash
# Packs the Windows programs of a cross build into a zip:
#   scripts/package-windows.sh [BUILD_DIR]   (default build-windows)
# The zip holds kivtool.exe, kivconsole.exe, kivimage.exe, the data files the
# programs read beside themselves and a README for Windows; its path is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${1:-build-windows}
version=$(sed -n 's/^project(kivtools VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=kivtools-$version-windows-x64
files=(kivtool.exe kivconsole.exe kivimage.exe algo_param_def.ini)

for f in "${files[@]}"; do
  if [ ! -f "$build/bin/$f" ]; then
    echo "package-windows: $build/bin/$f is missing; build the Windows programs first:" >&2
    echo "  scripts/build.sh ${1:-build-windows} -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake" >&2
    exit 1
  fi
done

stage=$build/package/$name
rm -rf "$build/package"
mkdir -p "$stage"
for f in "${files[@]}"; do cp "$build/bin/$f" "$stage/"; done
# Without the symbol tables and the debugging information the build keeps
# (most of each file); the version resource and the manifest stay.
strip=$(command -v x86_64-w64-mingw32-strip || true)
if [ -z "$strip" ]; then
  echo "package-windows: x86_64-w64-mingw32-strip is missing (binutils-mingw-w64-x86-64)" >&2
  exit 1
fi
"$strip" --strip-all "$stage"/*.exe
# The README with Windows line ends.
sed 's/$/\r/' "$root/packaging/windows/README.txt" > "$stage/README.txt"

zip_file=$build/$name.zip
rm -f "$zip_file"
(cd "$build/package" && zip -q -r -X "$zip_file" "$name")
echo "$zip_file"
