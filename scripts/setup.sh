#!/usr/bin/env bash
# Installs what the two builds and their tests need, when it is missing.
set -euo pipefail

packages=(cmake g++ googletest g++-mingw-w64-x86-64-posix wine64 wine clang man-db file dpkg-dev unzip lintian
  zlib1g-dev libz-mingw-w64-dev zip time)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
