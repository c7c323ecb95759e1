#!/usr/bin/env bash
# Installs what the two builds and their tests need, when it is missing.
#
#   ./scripts/setup.sh             everything the tests and checks use
#   ./scripts/setup.sh --programs  only what building and running the
#                                  programs needs (the main job)
set -euo pipefail

# The two builds, Wine to run the Windows one, and GoogleTest, which every
# configure of the tree finds.
packages=(cmake g++ googletest g++-mingw-w64-x86-64-posix wine64 wine zlib1g-dev libz-mingw-w64-dev)
case "${1:-}" in
  --programs) ;;
  # The checks: fuzzing with clang, the packages and their manual pages,
  # the benchmark's memory figures.
  "") packages+=(clang man-db file dpkg-dev unzip lintian zip time) ;;
  *) echo "Usage: $0 [--programs]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  # Another install on the machine (a second checkout's setup, unattended
  # upgrades) holds dpkg's lock for a while: wait for it rather than fail.
  lock_wait=(-o DPkg::Lock::Timeout=600)
  $sudo_cmd apt-get "${lock_wait[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get "${lock_wait[@]}" install -y -qq "${missing[@]}" >/dev/null
fi
