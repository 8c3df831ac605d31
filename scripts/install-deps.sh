#!/usr/bin/env bash
# Installs what building, running and testing Quorvel needs on Debian 12.
# Usage: scripts/install-deps.sh [--run]
#   --run  only what building and running the program needs (scripts/run.sh);
#          without it also what the tests need (scripts/test.sh).
# With everything present it only checks: one dpkg-query for all packages.
# (scripts/build.sh checks the Node.js version the UI build needs.)
set -euo pipefail

# Building the program and the UI (which copies the DejaVu fonts), and
# running it: Xvfb when there is no display, GStreamer for the web view's
# video, ffmpeg for the stand-in backend's sample media.
packages=(
  build-essential cmake ninja-build pkg-config
  libwebkit2gtk-4.1-dev libgtk-3-dev libbrotli-dev libssl-dev nlohmann-json3-dev
  xvfb xauth fonts-dejavu-core
  ffmpeg gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
)
# The tests: GoogleTest, a session bus for the file-manager tests, the
# locales of the program tests, Chromium for the UI's browser tests, mingw and
# Wine for the Windows build (scripts/test-windows.sh), clang's libFuzzer
# (scripts/test-fuzz.sh).
test_packages=(
  libgtest-dev googletest
  dbus-x11 locales
  chromium
  g++-mingw-w64-x86-64-posix wine wine64
  clang-14 libclang-rt-14-dev
)
for_tests=1
case "${1:-}" in
  --run) for_tests=0 ;;
  "") ;;
  *) echo "usage: $0 [--run]" >&2; exit 2 ;;
esac
((for_tests == 0)) || packages+=("${test_packages[@]}")

as_root=()
((EUID == 0)) || as_root=(sudo)

# dpkg-query names every package it knows with its state (and fails for the
# ones it has never heard of, which are then missing too).
declare -A installed=()
while read -r name state; do
  [ "$state" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
  [ -n "${installed[$package]:-}" ] || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The program tests run the shell under a German locale (decimal comma) and
# a Latin-1 one (where bytes above 0x7F count as letters).
if ((for_tests)); then
  generate=0
  for entry in "de_DE.UTF-8 UTF-8" "de_DE ISO-8859-1"; do
    if ! grep -qx "$entry" /etc/locale.gen; then
      "${as_root[@]}" sed -i "/^# *$entry\$/d" /etc/locale.gen
      echo "$entry" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
      generate=1
    fi
  done
  locales=$(locale -a)
  grep -qx de_DE.utf8 <<<"$locales" && grep -qx de_DE <<<"$locales" || generate=1
  ((generate == 0)) || "${as_root[@]}" locale-gen
fi
