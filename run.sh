#!/usr/bin/env bash
# Builds the program and starts it in this terminal; machine options pass on.
# ./run.sh --dos builds the DOS program instead: build/dos/ZYNTRAP.EXE, to be
# copied onto a boot diskette.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = --dos ]; then
  scripts/ensure_packages.sh dos
  cmake -S src/platform/dos -B build/dos --toolchain "$PWD/cmake/dos_toolchain.cmake" >/dev/null
  cmake --build build/dos -j"$(nproc)" --target zyntrap >/dev/null
  echo "build/dos/ZYNTRAP.EXE: $(stat -c %s build/dos/ZYNTRAP.EXE) bytes"
  exec tools/dos_sizes.sh build/dos/ZYNTRAP.MAP
fi
scripts/ensure_packages.sh build
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DZX_TESTS=OFF -DZX_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target zyntraplex >/dev/null
exec build/release/zyntraplex "$@"
