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

# The Calc plug-in, where the installed programs look for it (the office's libraries load with it only).
calc_plugin=""
if [ -e "$build/darvick-calc.so" ]; then
  calc_plugin="$(find "$prefix" -name darvick-calc.so)"
  [ -n "$calc_plugin" ] || fail "not installed: darvick-calc.so"
  ! ldd "$calc_plugin" | grep -q "not found" || fail "the installed plug-in misses libraries: $(ldd "$calc_plugin")"
  ! objdump -p "$prefix/bin/darvick-cli" | grep -q "NEEDED.*libuno" || fail "darvick-cli loads the office's libraries"
  if [ -x /usr/lib/libreoffice/program/soffice ]; then
    "$prefix/bin/darvick-cli" sheet --quiet "$work/tree" -o "$work/tree.ods" </dev/null \
      || fail "installed darvick-cli could not write an .ods document"
    [ -s "$work/tree.ods" ] || fail "installed darvick-cli wrote no .ods document"
  fi
fi

# The man page and the completion know every option of every command.
cli="$prefix/bin/darvick-cli"
man_text="$(cat "$prefix/share/man/man1/darvick-cli.1")"
completion="$(cat "$prefix/share/bash-completion/completions/darvick-cli")"
for cmd in list grid sheet; do
  grep -q "^\.B darvick-cli $cmd" <<<"$man_text" || fail "man page lacks the $cmd command"
  for opt in $("$cli" "$cmd" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
    grep -qF -- "$(sed 's/-/\\-/g' <<<"$opt")" <<<"$man_text" || fail "man page lacks $cmd $opt"
    grep -qE -- "(^|[\" ])$opt([\" ]|$)" <<<"$completion" || fail "completion lacks $cmd $opt"
  done
done

# The installed window, offscreen in a home of its own, closed by SIGTERM as a session logout closes it.
# Its settings must be saved where the next start looks for them.
run_window() { # EXE HOME: starts the window, ends it with SIGTERM once it runs; fails on a bad exit
  local exe="$1" home="$2" run="$2/run"
  mkdir -p "$run" && chmod 700 "$run"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CONFIG_DIRS="$home/etc" XDG_RUNTIME_DIR="$run" \
    QT_QPA_PLATFORM=offscreen "$exe" 2>"$home/stderr" &
  local pid=$! i
  # The single-instance lock is taken after the signal handlers are in place.
  for i in $(seq 1 300); do
    compgen -G "$run/darvick-*.lock" >/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  compgen -G "$run/darvick-*.lock" >/dev/null || { kill -9 "$pid" 2>/dev/null; fail "window did not start: $(cat "$home/stderr")"; }
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "window ended with status $status after SIGTERM: $(cat "$home/stderr")"
}
if [ -x "$prefix/bin/darvick" ]; then
  [ -f "$prefix/share/darvick/startup.jpg" ] || fail "splash picture not installed under share/darvick"
  # A config folder under share/darvick that can be written is taken as the program config folder: this
  # shows that the installed program takes share/darvick as its program folder (splash picture included).
  mkdir -p "$work/home1" "$prefix/share/darvick/config"
  run_window "$prefix/bin/darvick" "$work/home1"
  [ -s "$prefix/share/darvick/config/darvick.ini" ] || fail "installed program did not use share/darvick"
  rm -rf "$prefix/share/darvick/config"
  # As installed: no config folder to write to, so the settings go to the individual folder.
  mkdir -p "$work/home2"
  run_window "$prefix/bin/darvick" "$work/home2"
  ini="$work/home2/.config/Velmoran/Darvick/darvick.ini"
  [ -s "$ini" ] || fail "settings not saved in the individual folder: $(ls -R "$work/home2")"
  grep -q '^\[Condition\]' "$ini" || fail "settings file incomplete: $(cat "$ini")"
  [ ! -e "$prefix/share/darvick/config" ] || fail "installed program created its config folder"
  # A build tree keeps its settings in the config folder beside the program.
  mkdir -p "$work/buildtree/config" "$work/home3"
  cp "$build/darvick" "$build/startup.jpg" "$work/buildtree/"
  run_window "$work/buildtree/darvick" "$work/home3"
  [ -s "$work/buildtree/config/darvick.ini" ] || fail "build-tree run did not save in its config folder"
  [ ! -e "$work/home3/.config/Velmoran" ] || fail "build-tree run wrote to the individual folder"
fi

# The package: its file name, its fields and its layout.
(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null) || fail "cpack"
deb="$(ls "$work"/pkg/darvick_*_amd64.deb)"
info="$(dpkg-deb --info "$deb")"
grep -q "Package: darvick" <<<"$info" || fail "package name"
depends="$(grep '^ Depends:' <<<"$info")"
declared="$(sed 's/^ Depends://' <<<"$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g')"
# Every shared library the installed programs load must come from a declared dependency.
for bin in "$prefix"/bin/* $calc_plugin; do
  for needed in $(objdump -p "$bin" | awk '/NEEDED/{print $2}'); do
    # ldd names the dynamic loader by its path alone (code built position-independent needs it for
    # thread-local data).
    lib="$(ldd "$bin" | awk -v n="$needed" '$1 == n {print $3} $1 ~ ("^/.*/" n "$") {print $1}')"
    [ -n "$lib" ] || fail "$(basename "$bin") needs $needed, which is not found"
    pkg="$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -n1 | cut -d: -f1)" || true
    [ -n "$pkg" ] || pkg="$(dpkg -S "$lib" 2>/dev/null | head -n1 | cut -d: -f1)" || true
    [ -z "$pkg" ] && continue
    grep -qxF "$pkg" <<<"$declared" || fail "$(basename "$bin") needs $lib of $pkg, not in: $depends"
  done
done
# The icons (SVG) and the splash (JPEG) are read through Qt plugins that no NEEDED entry shows.
qt_plugins="$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)"
for plugin in imageformats/libqsvg.so iconengines/libqsvgicon.so imageformats/libqjpeg.so; do
  pkg="$(dpkg -S "$qt_plugins/$plugin" 2>/dev/null | head -n1 | cut -d: -f1)" || true
  [ -n "$pkg" ] || fail "Qt plugin $plugin is not installed here"
  grep -qxF "$pkg" <<<"$declared" || fail "the program needs $plugin of $pkg, not in: $depends"
done
# Qt's Japanese texts are read at start, through no NEEDED entry either.
qt_translations="$(qtpaths6 --query QT_INSTALL_TRANSLATIONS 2>/dev/null || echo /usr/share/qt6/translations)"
pkg="$(dpkg -S "$qt_translations/qtbase_ja.qm" 2>/dev/null | head -n1 | cut -d: -f1)" || true
[ -n "$pkg" ] || fail "qtbase_ja.qm is not installed here"
grep -qxF "$pkg" <<<"$declared" || fail "the window needs qtbase_ja.qm of $pkg, not in: $depends"
contents="$(dpkg-deb --contents "$deb")"
for f in ./usr/bin/darvick-cli ./usr/share/applications/darvick.desktop ./usr/share/icons/hicolor/scalable/apps/darvick.svg \
         ./usr/share/man/man1/darvick-cli.1 ./usr/share/bash-completion/completions/darvick-cli; do
  grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
done
if [ -n "$calc_plugin" ]; then
  grep -q " ./usr/${calc_plugin#"$prefix"/}\$" <<<"$contents" || fail "package lacks ${calc_plugin#"$prefix"/}"
fi
if [ -x "$prefix/bin/darvick" ]; then
  for f in ./usr/bin/darvick ./usr/share/darvick/startup.jpg ./usr/share/man/man1/darvick.1; do
    grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
  done
fi
echo "install layout and package: ok"
