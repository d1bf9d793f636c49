#!/usr/bin/env bash
# Builds the Debian package of docview and checks it with dpkg-deb.
#
#   scripts/make-deb.sh                 build (default preset), package into build/packages/
#   scripts/make-deb.sh --built DIR --out OUT
#                                       package an existing build in DIR into OUT (the tests)
#
# The check reads the package back: its fields, that the run-time dependencies were found, the
# files it holds, and that the programs unpacked from it run from wherever they were unpacked.
# Installing it is `sudo dpkg -i build/packages/docview_*.deb`; removing it `sudo dpkg -r docview`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=""
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --built) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "usage: make-deb.sh [--built BUILD_DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done
if [ -z "$build" ]; then
  "$root/scripts/install-deps.sh"
  (cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default)
  build="$root/build"
fi
out="${out:-$build/packages}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# CPack stages the installation under its own directory (-B), so runs do not meet.
rm -f "$out"/docview_*.deb
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
deb="$(ls "$out"/docview_*.deb)"

fail() { echo "make-deb.sh: $deb: $*" >&2; exit 1; }
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = docview ] || fail "the package is not named docview"
version="$(sed -n 's/.*docview_version = "\(.*\)";/\1/p' "$build/generated/release/docview_release.h")"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), not $version"
depends="$(field Depends)"
[[ "$depends" == *libc6* ]] || fail "Depends ($depends) lacks libc6"
# The viewer carries its terminfo reader where the build found libtinfo's static library; it
# then needs no libtinfo on the reader's machine, and the package no libtinfo6.
if ldd "$build/docview-bare" | grep -q libtinfo; then
  [[ "$depends" == *libtinfo6* ]] || fail "Depends ($depends) lacks libtinfo6"
fi

# docpack links no ICU: its transliteration module does, and loads it only when a document needs it.
[[ "$depends" == *libicu* ]] || fail "Depends ($depends) lacks ICU's run time, which the transliteration module needs"
if readelf -d "$build/docpack" | grep NEEDED | grep -q libicu; then fail "docpack links ICU itself"; fi

contents="$(dpkg-deb --contents "$deb")"
for path in ./usr/bin/docview ./usr/bin/docpack ./usr/libexec/docview/docview-bare \
  ./usr/libexec/docview/docpack-transliterate.so \
  ./usr/share/docview/HELP.DOC ./usr/share/doc/docview/document-format.md ./usr/share/doc/docview/copyright \
  ./usr/share/doc/docview/manual.dvs ./usr/share/man/man1/docview.1.gz \
  ./usr/share/man/man1/docpack.1.gz ./usr/share/bash-completion/completions/docpack; do
  grep -q " $path\$" <<<"$contents" || fail "it lacks $path"
done
# Nothing outside /usr, and only root's files.
if grep -v ' \./usr/' <<<"$contents" | grep -vq ' \./$'; then fail "it holds files outside /usr"; fi
if grep -vq ' root/root ' <<<"$contents"; then fail "it holds files not owned by root"; fi

# Debian's own checker, for the licence file (the one of its checks this package is held to).
if command -v lintian >/dev/null; then
  lintian --tags no-copyright-file "$deb" >/dev/null 2>&1 || fail "lintian: no copyright file"
fi

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
[ "$("$unpacked/usr/bin/docview" --version)" = "docview $version" ] || fail "docview --version"
[ "$("$unpacked/usr/bin/docpack" --version)" = "docpack $version" ] || fail "docpack --version"
printf '@title Packaged\nOne line\n' >"$unpacked/doc.dvs"
"$unpacked/usr/bin/docpack" "$unpacked/doc.dvs" -o "$unpacked/doc" || fail "the unpacked docpack cannot pack"
extracted="$("$unpacked/usr/bin/docpack" --extract "$unpacked/doc" 2>"$unpacked/note")"
[[ "$extracted" == *"One line"* ]] || fail "the packed document does not come back"
grep -q "carries a help text of" "$unpacked/note" || fail "the packed viewer carries no help text"
# Other scripts in Latin letters, through the module unpacked beside the viewer.
printf '# Names\n\nBy \xd0\x9d\xd0\xb8\xd0\xba\xd0\xb8\xd1\x82\xd0\xb0.\n' >"$unpacked/names.md"
"$unpacked/usr/bin/docpack" "$unpacked/names.md" -o "$unpacked/names" 2>"$unpacked/note" || fail "the unpacked docpack cannot pack Markdown"
[[ "$("$unpacked/usr/bin/docpack" --extract "$unpacked/names" 2>/dev/null)" == *"By Nikita."* ]] ||
  fail "the unpacked docpack does not put other scripts in Latin letters: $(cat "$unpacked/note")"
if file "$unpacked/usr/libexec/docview/docview-bare" | grep -q "with debug_info"; then
  fail "the bare viewer carries debug information"
fi
echo "$deb"
