#!/bin/sh
# Installs every Debian package the build, the program, the tests and the
# benchmarks need. Idempotent; run as root (CI) or through sudo.
set -eu

PACKAGES="
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libx11-dev libxext-dev libxss-dev
  libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev libcpp-httplib-dev libarchive-dev
  libhowardhinnant-date-dev libssl-dev
  libgtest-dev libgmock-dev googletest
  xvfb xauth dbus dbus-x11 xdotool x11-utils x11-xserver-utils imagemagick trayer openbox wmctrl
  iproute2 util-linux python3-dbus python3-gi gir1.2-glib-2.0
  minisign openssl curl python3 procps
  xfce4-notifyd
  at-spi2-core fonts-dejavu-core
  desktop-file-utils appstream lintian dpkg-dev file libglib2.0-bin
  chromium
  bubblewrap xdg-dbus-proxy xdg-desktop-portal
  clang-19 libclang-rt-19-dev clang-format-19 clang-tidy-19
  g++-mingw-w64-x86-64-posix wine wine64 libz-mingw-w64-dev autoconf automake libtool patch
  nsis osslsigncode
"
# npm fetches the WebView2 SDK for the Windows build (scripts/windows_deps.sh).
# A machine whose Node.js already brings npm keeps it: Debian's npm package
# would want Debian's nodejs in its place.
command -v npm >/dev/null 2>&1 || PACKAGES="$PACKAGES npm"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

# Only ask for root when something is missing.
if [ -n "$missing" ] && [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi

if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
fi

# The development release feed's certificate authority, certificate and
# minisign keys (the development build trusts them; the configure step makes
# them too when they are missing).
sh "$(dirname "$0")/make_dev_keys.sh" "$(cd "$(dirname "$0")/.." && pwd)/build/devkeys"
