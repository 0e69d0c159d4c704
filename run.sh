#!/usr/bin/env bash
# Builds the program and starts it in this terminal; machine options pass on.
# ./run.sh --dos builds the DOS program instead: build/dos/ZYNTRAP.EXE, to be
# copied onto a boot diskette.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = --dos ]; then
  scripts/ensure_packages.sh dos
  tools/build_dos.sh build/dos
  exec tools/dos_sizes.sh build/dos/ZYNTRAP.MAP
fi
scripts/ensure_packages.sh build
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DZX_TESTS=OFF -DZX_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target zyntraplex >/dev/null
exec build/release/zyntraplex "$@"
