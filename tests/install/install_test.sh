#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs what was installed, as a user of the package would;
# then builds the Debian package and checks its layout.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/darvick-cli share/applications/darvick.desktop share/metainfo/io.github.velmoran.Darvick.metainfo.xml \
         share/icons/hicolor/scalable/apps/darvick.svg share/man/man1/darvick-cli.1 \
         share/bash-completion/completions/darvick-cli; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done

desktop-file-validate "$prefix/share/applications/darvick.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/io.github.velmoran.Darvick.metainfo.xml" >/dev/null \
  || fail "AppStream metadata"
man -l "$prefix/share/man/man1/darvick-cli.1" >/dev/null 2>&1 || groff -man -Tutf8 "$prefix/share/man/man1/darvick-cli.1" >/dev/null \
  || fail "man page"

# The installed CLI on a small tree.
mkdir -p "$work/tree/sub"
: >"$work/tree/a.txt"
: >"$work/tree/sub/b.txt"
out="$("$prefix/bin/darvick-cli" list --quiet "$work/tree")"
[ "$out" = "$work/tree/a.txt
$work/tree/sub/b.txt" ] || fail "installed darvick-cli list printed: $out"

# The package: its file name, its fields and its layout.
(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null) || fail "cpack"
deb="$(ls "$work"/pkg/darvick_*_amd64.deb)"
info="$(dpkg-deb --info "$deb")"
grep -q "Package: darvick" <<<"$info" || fail "package name"
depends="$(grep '^ Depends:' <<<"$info")"
declared="$(sed 's/^ Depends://' <<<"$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g')"
# Every shared library the installed programs load must come from a declared dependency.
for bin in "$prefix"/bin/*; do
  for needed in $(objdump -p "$bin" | awk '/NEEDED/{print $2}'); do
    lib="$(ldd "$bin" | awk -v n="$needed" '$1 == n {print $3}')"
    [ -n "$lib" ] || fail "$(basename "$bin") needs $needed, which is not found"
    pkg="$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -n1 | cut -d: -f1)" || true
    [ -n "$pkg" ] || pkg="$(dpkg -S "$lib" 2>/dev/null | head -n1 | cut -d: -f1)" || true
    [ -z "$pkg" ] && continue
    grep -qxF "$pkg" <<<"$declared" || fail "$(basename "$bin") needs $lib of $pkg, not in: $depends"
  done
done
contents="$(dpkg-deb --contents "$deb")"
for f in ./usr/bin/darvick-cli ./usr/share/applications/darvick.desktop ./usr/share/icons/hicolor/scalable/apps/darvick.svg; do
  grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
done
echo "install layout and package: ok"
