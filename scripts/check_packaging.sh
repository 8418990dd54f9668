#!/usr/bin/env bash
# Checks the installed files and the Debian package with the ecosystem's own
# tools, then installs the package for real, starts the installed program and
# purges it again.
#
#   scripts/check_packaging.sh [--no-install-test] [BUILD_DIR]
#
# BUILD_DIR (default build/dev) must be built. Its package is the one checked
# and installed: for build/dev, a package of the development configuration,
# which talks to the dev service. The install test needs root (CI runs as
# root) and refuses to run when kestrune-desktop is already installed.
set -euo pipefail
cd "$(dirname "$0")/.."

install_test=1
if [ "${1:-}" = --no-install-test ]; then
  install_test=0
  shift
fi
build=${1:-build/dev}
package=kestrune-desktop
app_id=app.kestrune.desktop
work=$build/packaging-check
rm -rf "$work"
mkdir -p "$work"

step() { printf '\n== %s\n' "$*"; }
fail() { echo "check_packaging.sh: $*" >&2; exit 1; }

step "install tree"
# Configure again, so that the install rules and CPack's settings are this tree's.
cmake "$build" >/dev/null
cmake --build "$build" --target kestrune kestrune_packaging_docs >/dev/null
cmake --install "$build" --prefix "$PWD/$work/stage" >/dev/null
stage=$work/stage
entry=$stage/share/applications/$app_id.desktop
metainfo=$stage/share/metainfo/$app_id.metainfo.xml
for f in bin/kestrune share/man/man1/kestrune.1.gz "share/icons/hicolor/scalable/apps/$app_id.svg" \
         "share/icons/hicolor/32x32/apps/$app_id.png" "share/icons/hicolor/128x128/apps/$app_id.png" \
         "share/icons/hicolor/128x128@2/apps/$app_id.png" share/icons/hicolor/scalable/apps/kestrune-symbolic.svg; do
  [ -e "$stage/$f" ] || fail "the install tree lacks $f"
done
[ ! -e "$stage/install-kind" ] && [ ! -e "$stage/lib/kestrune" ] || fail "a plain install carries an install-kind marker"

step "desktop-file-validate"
desktop-file-validate "$entry"

step "appstreamcli validate --no-net"
appstreamcli validate --no-net "$metainfo"

step "one desktop-file id and window class everywhere"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "the AppStream launchable is not $app_id.desktop"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the AppStream id is not $app_id"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream releases lack $version"
grep -qx 'MimeType=x-scheme-handler/kestrune;' "$entry" || fail "the entry does not handle kestrune: links"
grep -qx 'Exec=kestrune %u' "$entry" || fail "the entry's Exec is not 'kestrune %u'"
window_class=$(sed -n 's/.*window_class = "\(.*\)";/\1/p' src/linux/gtk/desktop_files.hpp)
grep -qx "StartupWMClass=$window_class" "$entry" || fail "StartupWMClass is not the windows' class $window_class"
"$stage/bin/kestrune" --version | grep -qx "kestrune (Kestrune Desktop) $version" || fail "--version does not say $version"

step "packages (cpack)"
(cd "$build" && cpack -G "DEB;TGZ" >/dev/null)
deb=$build/packages/${package}_${version}_$(dpkg --print-architecture).deb
tarball=$(ls "$build"/packages/$package-"$version"-linux-*.tar.gz)
[ -f "$deb" ] || fail "no package $deb"
dpkg-deb --field "$deb"
# The web content sandbox's programs, beside the libraries dpkg-shlibdeps found.
depends=$(dpkg-deb --field "$deb" Depends)
for program in bubblewrap xdg-dbus-proxy; do
  grep -Eq "(^|, )$program(,|$| )" <<<"$depends" || fail "the package does not depend on $program"
done
grep -q "libwebkit2gtk-4.1-0" <<<"$depends" || fail "the package's Depends lack dpkg-shlibdeps' libraries"
dpkg-deb --contents "$deb" | awk '$2 != "root/root" { bad = 1; print "not root/root: " $0 } END { exit bad }'
[ "$(dpkg-deb --fsys-tarfile "$deb" | tar -xO --wildcards '*usr/lib/kestrune/install-kind')" = deb ] || fail "the package's install kind is not deb"

step "portable tarball"
top=$(basename "$tarball" .tar.gz)
tar -tzf "$tarball" | grep -v "^$top/" && fail "the tarball has more than one folder at the top"
mkdir "$work/portable"
tar -xzf "$tarball" -C "$work/portable"
for f in bin/kestrune README install-kind "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
         share/icons/hicolor/scalable/apps/kestrune-symbolic.svg; do
  [ -e "$work/portable/$top/$f" ] || fail "the tarball lacks $top/$f"
done
[ "$(cat "$work/portable/$top/install-kind")" = portable ] || fail "the tarball's install kind is not portable"
"$work/portable/$top/bin/kestrune" --version >/dev/null

step "lintian"
# No warning is kept: any warning fails, as an error does. (Informational
# tags left: hardening-no-bindnow and hardening-no-fortify-functions for the
# dev build only, whose flags are the developers'; the release build has both.)
lintian --fail-on error,warning --tag-display-limit 0 "$deb"

if [ "$install_test" -eq 0 ]; then
  echo "check_packaging.sh: checks passed (install test skipped)"
  exit 0
fi

step "install test: dpkg -i, start it, dpkg --purge"
[ "$(id -u)" -eq 0 ] || fail "the install test needs root (--no-install-test skips it)"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed"; then
  fail "$package is already installed here; the install test would replace and purge it"
fi
# Another dpkg run (an apt-get elsewhere) holds the lock for a while: wait for it.
dpkg_retry() {
  local tries=0
  until "$@" 2>"$work/dpkg.err"; do
    if grep -q "lock" "$work/dpkg.err" && [ $((tries += 1)) -lt 60 ]; then sleep 5; continue; fi
    cat "$work/dpkg.err" >&2
    return 1
  done
  cat "$work/dpkg.err" >&2
}
purge() { dpkg_retry dpkg --purge "$package" >/dev/null || true; }
trap purge EXIT
dpkg_retry dpkg -i "$deb"
dpkg -L "$package" > "$work/installed-files"

status=0
(cd tests/e2e && KESTRUNE_BIN=/usr/bin/kestrune \
   KESTRUNE_DEVSERVICE="$PWD/../../$build/devservice/kestrune_devservice" \
   KESTRUNE_E2E_OUTPUT="$PWD/../../$work/e2e-output" PYTHONDONTWRITEBYTECODE=1 \
   ../../scripts/in_private_network.sh /usr/bin/python3 -m unittest -v installed_program test_command_line \
   test_web_sandbox.Sandboxed.test_no_web_process_sees_the_users_files) || status=1

trap - EXIT
dpkg_retry dpkg --purge "$package"
left=$(while read -r path; do [ -f "$path" ] || [ -L "$path" ] && echo "$path"; done < "$work/installed-files" || true)
[ -z "$left" ] || fail "left after the purge: $left"
ours=$(find /usr -path /usr/src -prune -o \( -iname '*kestrune*' -print \) 2>/dev/null || true)
[ -z "$ours" ] || fail "left under /usr after the purge: $ours"
[ "$status" -eq 0 ] || fail "the installed program failed its tests (logs in $work/e2e-output)"
echo "check_packaging.sh: all checks passed"
