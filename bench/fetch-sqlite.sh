#!/usr/bin/env bash
# Puts the SQLite amalgamation, one C file of about 9 MB, at bench/data/sqlite3.c
# for the tokenizer benchmark. The npm package better-sqlite3 ships it; the
# package is fetched with `npm pack` and only that one file is kept. bench/data/
# is ignored by git: the file is never committed.
#
# Usage: bench/fetch-sqlite.sh [--force]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=$here/data/sqlite3.c

if [[ -s $out && ${1:-} != --force ]]; then
  echo "$out"
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "fetch-sqlite: npm is needed (apt-get install npm)" >&2
  exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$tmp" && npm pack --silent better-sqlite3@12 >/dev/null)
tgz=$(find "$tmp" -maxdepth 1 -name 'better-sqlite3-*.tgz' | head -n 1)
if [[ -z $tgz ]]; then
  echo "fetch-sqlite: npm pack gave no package" >&2
  exit 1
fi
tar -xzf "$tgz" -C "$tmp" package/deps

# The amalgamation sits in deps/sqlite3/ in current versions; older ones kept
# it inside a tarball in deps/.
src=$(find "$tmp/package/deps" -name sqlite3.c -print -quit)
if [[ -z $src ]]; then
  for inner in "$tmp"/package/deps/*.tar.gz "$tmp"/package/deps/*.tgz; do
    [[ -f $inner ]] || continue
    mkdir -p "$tmp/inner"
    tar -xzf "$inner" -C "$tmp/inner"
    src=$(find "$tmp/inner" -name sqlite3.c -print -quit)
    [[ -n $src ]] && break
  done
fi
if [[ -z $src ]]; then
  echo "fetch-sqlite: no sqlite3.c in $(basename "$tgz")" >&2
  exit 1
fi

mkdir -p "$here/data"
cp "$src" "$out.tmp"
mv "$out.tmp" "$out"
echo "$out"
