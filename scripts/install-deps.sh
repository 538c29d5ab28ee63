#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; only what is missing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config qt6-base-dev libcli11-dev
          nlohmann-json3-dev libgtest-dev libgmock-dev clang libclang-rt-14-dev
          libbenchmark-dev zlib1g-dev libz-mingw-w64-dev
          g++-mingw-w64-x86-64-posix wine64 zip unzip
          help2man dpkg-dev lintian man-db clang-format-14)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, for the tests that number text does not follow
# the locale (they are skipped without it). localedef comes with libc-bin.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd localedef -i de_DE -f UTF-8 de_DE.UTF-8 ||
    echo "Could not make the de_DE.UTF-8 locale; the decimal comma tests will be skipped." >&2
fi
