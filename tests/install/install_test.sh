#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs
# from there with a fresh HOME: lumetra-cli converts and indents a file with
# the installed data folder and formatter, and the desktop program starts
# (offscreen), takes a second start's request and ends.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}

work=$(mktemp -d)
first=""
cleanup() {
  if [[ -n "$first" ]] && kill -0 "$first" 2>/dev/null; then kill "$first"; wait "$first" 2>/dev/null || true; fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install test: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }
for f in bin/lumetra bin/lumetra-cli share/lumetra/data/GC.exe share/lumetra/data/cpp.sch \
         share/lumetra/data/html.sch share/lumetra/data/config/cpp/config-files.txt \
         share/applications/lumetra.desktop share/icons/hicolor/scalable/apps/lumetra.svg \
         share/man/man1/lumetra.1.gz share/man/man1/lumetra-cli.1.gz; do
  [[ -e "$prefix/$f" ]] || fail "$f was not installed"
done
[[ ! -e "$prefix/share/lumetra/data/CMakeLists.txt" ]] || fail "the build script was installed as data"
# man finds the pages of the prefix and shows the option table's commands.
if command -v man >/dev/null; then
  MANPATH=$prefix/share/man MANWIDTH=200 man lumetra-cli 2>&1 | grep -q -- '--max-input-size SIZE' ||
    fail "man lumetra-cli does not show the installed page"
fi
grep -q '^MimeType=text/x-csrc;text/x-c++src;text/x-chdr;text/x-c++hdr;$' \
  "$prefix/share/applications/lumetra.desktop" || fail "the menu entry lacks the C and C++ MIME types"

# A read-only install, as a package leaves it: a user works on a copy.
chmod -R a-w "$prefix/share/lumetra/data"
export HOME=$work/home TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"
unset XDG_DATA_HOME LUMETRA_DATA_DIR XDG_RUNTIME_DIR
cd "$work"

printf '#include <stdio.h>\nint main(void) {\nif (1) {\nputs("hi");\n}\nreturn 0;\n}\n' >hello.cpp
"$prefix/bin/lumetra-cli" --version | grep -q '^lumetra-cli [0-9]' || fail "no version"
"$prefix/bin/lumetra-cli" convert --to html -o hello.html hello.cpp || fail "convert failed"
grep -q 'color="#0000FF">int<' hello.html || fail "the page has no colours (no scheme found?)"
"$prefix/bin/lumetra-cli" indent -o indented.cpp hello.cpp || fail "indent failed"
grep -q '^    if (1)' indented.cpp || fail "the installed formatter did not indent: $(cat indented.cpp)"
if [[ ! -w "$prefix/share/lumetra/data" ]]; then
  # Only where the install really is read-only (not for root).
  [[ -x "$HOME/.local/share/lumetra/GC.exe" ]] || fail "no per-user copy of the data folder"
fi

# The desktop program: it listens for later starts once it runs.
QT_QPA_PLATFORM=offscreen "$prefix/bin/lumetra" >"$work/first.log" 2>&1 &
first=$!
for _ in $(seq 1 600); do
  compgen -G "$TMPDIR/lumetra-*" >/dev/null && break
  kill -0 "$first" 2>/dev/null || { cat "$work/first.log"; fail "lumetra ended at start"; }
  sleep 0.1
done
compgen -G "$TMPDIR/lumetra-*" >/dev/null || fail "lumetra did not come up"
# A second start (as "Open with" makes it) hands its file over and ends.
QT_QPA_PLATFORM=offscreen timeout 60 "$prefix/bin/lumetra" "$work/hello.cpp" || fail "the second start did not end"
kill -0 "$first" 2>/dev/null || { cat "$work/first.log"; fail "lumetra ended after the second start"; }
kill "$first"
wait "$first" || true
first=""
echo "install test: ok"
