#!/usr/bin/env bash
# Formats the C++ sources with the project's .clang-format, using Debian's
# clang-format 14 (pinned: another version formats some constructs
# differently, and the check must give the same answer on every machine).
#   scripts/format.sh           formats every tracked source in place
#   scripts/format.sh --check   changes nothing; lists the files that are not
#                               formatted and fails when there are any
#   scripts/format.sh FILE...   formats only these files
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tool=clang-format-14
if ! command -v "$tool" >/dev/null; then
  echo "format.sh: $tool is missing; scripts/install-deps.sh installs it (Debian package clang-format-14)" >&2
  exit 2
fi

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h')
fi
[ ${#files[@]} -gt 0 ] || exit 0

if [ "$check" -eq 0 ]; then
  "$tool" -i --style=file "${files[@]}"
  exit 0
fi

bad=()
for f in "${files[@]}"; do
  if ! "$tool" --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "format.sh: not formatted (run scripts/format.sh to fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format.sh: ${#files[@]} files formatted"
