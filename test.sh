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

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZX_WERROR=ON -DZX_DOS=ON >/dev/null
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DZX_WERROR=ON -DZX_SANITIZE=ON \
  -DZX_BENCH=ON >/dev/null
# The sanitizer build is made beside the optimised build and its tests, at
# the lowest priority: it takes the processor time they leave (the links,
# the tests that wait on a terminal or the PC emulator) and gives way to
# them otherwise. Its output is shown when it ends.
sanitize_log=build/sanitize/build.log
nice -n 19 setsid cmake --build build/sanitize -j"$jobs" >"$sanitize_log" 2>&1 &
sanitize_build=$!
# On the way out early (a failure, Ctrl+C), that build ends too.
trap 'kill -- -"$sanitize_build" 2>/dev/null || true' EXIT

cmake --build build/test -j"$jobs" --target zx_checks
(cd build/test && ctest -j"$jobs" --output-on-failure --timeout 120)

sanitize_status=0
wait "$sanitize_build" || sanitize_status=$?
trap - EXIT
cat "$sanitize_log"
[ $sanitize_status -eq 0 ] || exit $sanitize_status

(cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -j"$jobs" --output-on-failure --timeout 300)
