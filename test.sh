#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: once in an
# optimised build, once under AddressSanitizer and UndefinedBehaviorSanitizer.
# The benchmarks are built in the sanitizer build, where a build and link is
# cheap; in the optimised build a benchmark is built by name when it is to
# measure (cmake --build build/test --target memory_bench).
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure_packages.sh test
jobs=$(nproc)

# Both builds are made by ninja, which keeps every processor busy from the
# first file to the last link (a build folder another generator made is
# made anew).
configure() {
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  cmake -G Ninja -S . -B "$dir" "$@" >/dev/null
}

# Line tables (-g1) are enough for a backtrace or a profile of the
# optimised build too, and quicker to make in every link-time optimisation.
configure build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DZX_WERROR=ON -DZX_DOS=ON
cmake --build build/test -j"$jobs"
# Many of these tests spend their time waiting on a terminal (tmux) or the PC
# emulator rather than computing: twice as many run at once as there are
# processors.
(cd build/test && ctest -j"$((2 * jobs))" --output-on-failure --timeout 120)

# The sanitizers' reports need file, line and function only: line-table
# debug information (-g1) is enough, and quicker to make than the full kind.
# The end-to-end tests only start the program and look at what it shows: the
# optimised build's run against the sanitizer build's program.
configure build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DZX_WERROR=ON \
  -DZX_SANITIZE=ON -DZX_BENCH=ON -DZX_E2E_TESTS="$PWD/build/test/e2e_tests"
cmake --build build/sanitize -j"$jobs"
(cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -j"$((2 * jobs))" --output-on-failure --timeout 300)
