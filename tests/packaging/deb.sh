#!/usr/bin/env bash
# packaging.deb: builds the Debian package with CPack from the build's own install, checks it
# with lintian, installs it with apt-get as a user would, runs the installed program, and
# removes the package again.
#   deb.sh <build dir> <source dir>
set -euo pipefail
build="$1" source="$2"
. "$source/tests/support/require.sh"
capturo_require_program cmake cpack dpkg-shlibdeps dpkg-deb lintian apt-get
[ "$(id -u)" -eq 0 ] || capturo_missing "root, to install the package with apt-get" "sudo ctest"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Staged the way cpack's own run installs, without the build it would start first: that
# build belongs to the build lock, not to a test.
stage="$TMPDIR/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >/dev/null
DESTDIR="$stage" cmake --install "$build" --prefix /usr --component debian-package >/dev/null
out="$TMPDIR/package"
mkdir -p "$out"
(cd "$out" && cpack --config "$build/CPackConfig.cmake" -B "$out" \
    -D CPACK_INSTALL_CMAKE_PROJECTS= -D "CPACK_INSTALLED_DIRECTORIES=$stage;.") \
    >"$TMPDIR/cpack.log" 2>&1 || fail "cpack failed: $(cat "$TMPDIR/cpack.log")"
debs=("$out"/capturo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single capturo_*.deb"
deb="${debs[0]}"

depends="$(dpkg-deb -f "$deb" Depends)"
for library in libqt6core6 libqt6widgets6 libqt6keychain1 libnettle8 libc6; do
    grep -q "$library" <<<"$depends" || fail "dpkg-shlibdeps did not name $library: $depends"
done
dpkg-deb -c "$deb" >"$TMPDIR/contents"
grep -q ' \./usr/bin/capturo$' "$TMPDIR/contents" || fail "the package has no /usr/bin/capturo"
grep -q ' \./usr/libexec/capturo-program$' "$TMPDIR/contents" ||
    fail "the package has no /usr/libexec/capturo-program"
grep -q libtesseract5 <<<"$depends" || fail "the package does not depend on libtesseract5: $depends"

lintian --fail-on error "$deb" || fail "lintian found errors"

installed_before="$(dpkg-query -W -f='${db:Status-Status}' capturo 2>/dev/null || true)"
if [ "$installed_before" != installed ]; then
    trap 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 capturo \
        >/dev/null 2>&1' EXIT
fi
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=300 "$deb" >"$TMPDIR/apt.log" 2>&1 ||
    fail "apt-get install failed: $(cat "$TMPDIR/apt.log")"
version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/capturo --version)"
[ "$version" = "Capturo $(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')" ] ||
    fail "the installed program says \"$version\""
dpkg -L capturo | grep -qx /usr/share/applications/example.ostrane.Capturo.desktop ||
    fail "the installed package has no launcher"
echo "packaging.deb: built $(basename "$deb"), lintian found no error, it installs and runs"
