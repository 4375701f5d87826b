#!/usr/bin/env bash
# packaging.install: installs the build into a staging folder with DESTDIR, as a distribution
# would, checks the tree and its desktop files with the desktop's own validators, and runs the
# installed program without a display.
#   install.sh <build dir> <source dir> <stage dir>
set -euo pipefail
build="$1" source="$2" stage="$3"
. "$source/tests/support/require.sh"
capturo_require_program cmake desktop-file-validate appstreamcli update-mime-database file \
    lexgrog xmllint

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$TMPDIR/install.log" ||
    fail "cmake --install failed: $(cat "$TMPDIR/install.log")"
usr="$stage/usr"
id=example.ostrane.Capturo

expected=(
    bin/capturo
    libexec/capturo-program
    share/applications/$id.desktop
    share/metainfo/$id.metainfo.xml
    share/mime/packages/$id.xml
    share/icons/hicolor/scalable/apps/$id.svg
    share/man/man1/capturo.1.gz
    share/bash-completion/completions/capturo
    share/zsh/vendor-completions/_capturo
    share/fish/vendor_completions.d/capturo.fish
    share/capturo/translations/capturo_en.qm
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x$size/apps/$id.png")
done
for path in "${expected[@]}"; do
    [ -f "$usr/$path" ] || fail "$path was not installed"
done
# Nothing else: a stray file in the tree would end up in every package.
actual="$(cd "$usr" && find . -type f | sed 's|^\./||' | sort)"
wanted="$(printf '%s\n' "${expected[@]}" | sort)"
[ "$actual" = "$wanted" ] || fail "the installed tree differs:
$(diff <(echo "$wanted") <(echo "$actual") || true)"
[ -x "$usr/bin/capturo" ] || fail "the program is not executable"
[ -x "$usr/libexec/capturo-program" ] || fail "the program behind the launcher is not executable"
# The launcher only hands arguments over; Qt and the desktop's libraries load in the program
# behind it.
if ldd "$usr/bin/capturo" | grep -Eq 'libQt6|keychain|tesseract|libstdc\+\+'; then
    fail "the launcher loads more than it needs: $(ldd "$usr/bin/capturo")"
fi

for size in 16 22 24 32 48 64 128 256; do
    png="$usr/share/icons/hicolor/${size}x$size/apps/$id.png"
    file "$png" | grep -q "PNG image data, $size x $size," ||
        fail "the $size px icon is $(file -b "$png")"
done

desktop="$usr/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejected the launcher"
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli rejected the metainfo"
xmllint --noout "$usr/share/mime/packages/$id.xml" || fail "the MIME file is not well-formed XML"
# Built where the desktop would look, so that the database tool has nothing to remark.
mime="$XDG_DATA_HOME/mime"
mkdir -p "$mime/packages"
cp "$usr/share/mime/packages/$id.xml" "$mime/packages/"
update-mime-database "$mime" 2>"$TMPDIR/mime.log"
[ ! -s "$TMPDIR/mime.log" ] || fail "update-mime-database complained: $(cat "$TMPDIR/mime.log")"
grep -qx 'application/x-capturo-setup:\*\.capturo' <(cut -d: -f2- "$mime/globs2") ||
    fail "the *.capturo glob did not reach the MIME database"

# The launcher's quick actions cover every capture mode that --help lists, and the editor,
# the history and the settings.
help="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/capturo" --help)"
modes="$(sed -n 's/.*Modes: //p' <<<"$help" | tr -d ' ' | tr ',' ' ')"
[ -n "$modes" ] || fail "--help lists no capture modes"
commands=(edit history settings)
for mode in $modes; do commands+=("capture $mode"); done
for command in "${commands[@]}"; do
    grep -qx "Exec=capturo $command" "$desktop" || fail "no launcher action runs \"capturo $command\""
done
grep -qx 'MimeType=application/x-capturo-setup;' "$desktop" || fail "the launcher opens no setup files"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
[ "$icon" = "$id" ] || fail "the launcher's icon is \"$icon\""

# One version everywhere: the program, the metainfo's newest release and the changelog.
version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/capturo" --version)"
[[ $version =~ ^Capturo\ ([0-9.]+)$ ]] || fail "--version printed \"$version\""
version="${BASH_REMATCH[1]}"
release="$(xmllint --xpath 'string(/component/releases/release[1]/@version)' \
    "$usr/share/metainfo/$id.metainfo.xml")"
[ "$release" = "$version" ] || fail "the metainfo's newest release is $release, the program $version"
changelog="$(sed -n 's/^## \[\([^]]*\)\].*/\1/p' "$source/CHANGELOG.md" | head -1)"
[ "$changelog" = "$version" ] || fail "CHANGELOG.md's newest entry is $changelog, the program $version"
# Each screenshot the metainfo names is kept in the repository, at the size it states.
metainfo="$usr/share/metainfo/$id.metainfo.xml"
count="$(xmllint --xpath 'count(//screenshot/image)' "$metainfo")"
[ "$count" -gt 0 ] || fail "the metainfo shows no screenshot"
for i in $(seq "$count"); do
    image="(//screenshot/image)[$i]"
    url="$(xmllint --xpath "string($image)" "$metainfo")"
    png="$source/data/screenshots/${url##*/}"
    [ -f "$png" ] || fail "the screenshot ${url##*/} is not in data/screenshots"
    size="$(xmllint --xpath "concat(string($image/@width), ' x ', string($image/@height))" "$metainfo")"
    file "$png" | grep -q "PNG image data, $size," || fail "${url##*/} is not $size: $(file -b "$png")"
done

man="$(lexgrog "$usr/share/man/man1/capturo.1.gz")" || fail "the manual page has no usable NAME"
grep -q 'capturo - capture, annotate and share screenshots' <<<"$man" ||
    fail "the manual page's NAME reads: $man"
for option in --delay --action --background --diagnose; do
    zcat "$usr/share/man/man1/capturo.1.gz" | grep -q -- "${option//-/\\\\-}" ||
        fail "the manual page does not describe $option"
done

# The installed program needs no display to print, and finds its catalogue in the prefix.
report="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/capturo" --diagnose)" ||
    fail "--diagnose failed without a display"
grep -q '^Display: unavailable' <<<"$report" || fail "the report hides the missing display: $report"
grep -q "^Translations: .*$usr/share/capturo/translations/capturo_en.qm" <<<"$report" ||
    fail "the installed program did not load its catalogue: $report"
echo "packaging.install: the installed tree, launcher, metainfo, MIME type and program are right"
