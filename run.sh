#!/usr/bin/env bash
# Builds the program and starts it in this terminal; machine options pass on.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure_packages.sh build
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DZX_TESTS=OFF -DZX_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target zyntraplex >/dev/null
exec build/release/zyntraplex "$@"
