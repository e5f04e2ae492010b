#!/usr/bin/env bash
# Installs the Debian packages Vestrel needs to build and test.
# Quiet when everything is already there; apt-get as root, sudo otherwise.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # CI's quicker links (scripts/build.sh)
  lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libcairo2-dev libpango1.0-dev libx11-dev
  libgctp-dev libexiv2-dev zlib1g-dev
  # the layer check over the includes (scripts/check-layers.py)
  python3
  # GUI tests and Chinese text; a window manager for the test of how the
  # program's windows stand over each other
  xvfb xauth fonts-wqy-microhei openbox
  # resizes the program's window while it works, so that it repaints meanwhile
  xdotool
  # the toolkit's own dialogs and buttons in Chinese (wx's zh_CN catalog)
  wx3.2-i18n
  # a decimal-comma locale, to test that files never follow the user's locale
  locales
  # independent oracles used by the tests (librtklib-dev: RTKLIB's broadcast
  # orbits, linked into the kinematic library's tests only)
  libgeographiclib-dev libeigen3-dev proj-bin proj-data
  rtklib librtklib-dev imagemagick
  # counts the pages of the printed map apart from Cairo
  poppler-utils
  # xmllint reads the report pages back in the encoding they declare, as a
  # browser does
  libxml2-utils
  # ExifTool reads back the GPS tags the geotagger writes, apart from Exiv2
  libimage-exiftool-perl
  # fuzz targets (libFuzzer with ASan/UBSan)
  clang libclang-rt-14-dev
  # leak checks of the solver libraries
  valgrind
)

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
# The interface's locale: the toolkit's file dialogs and the system's error
# texts in Chinese.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  "${sudo_cmd[@]}" localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
