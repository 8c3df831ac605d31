#!/usr/bin/env bash
# Installs what building, running and testing Quorvel needs on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libwebkit2gtk-4.1-dev libgtk-3-dev libbrotli-dev libssl-dev nlohmann-json3-dev
  libgtest-dev googletest
  xvfb xauth dbus-x11 locales
  chromium fonts-dejavu-core
  ffmpeg gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  g++-mingw-w64-x86-64-posix wine wine64
  clang-14 libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The program tests run the shell under a German locale (decimal comma) and
# a Latin-1 one (where bytes above 0x7F count as letters).
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
generate=0
for entry in "de_DE.UTF-8 UTF-8" "de_DE ISO-8859-1"; do
  if ! grep -qx "$entry" /etc/locale.gen; then
    "${as_root[@]}" sed -i "/^# *$entry\$/d" /etc/locale.gen
    echo "$entry" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
    generate=1
  fi
done
locale -a | grep -qx de_DE.utf8 && locale -a | grep -qx de_DE || generate=1
((generate == 0)) || "${as_root[@]}" locale-gen

# The user interface builds with Vite 8, which needs Node.js 20.19 or newer.
if ! command -v node >/dev/null || ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "Node.js 20.19 or newer is needed (found: $(node --version 2>/dev/null || echo none))." >&2
  exit 1
fi
