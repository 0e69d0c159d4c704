#!/usr/bin/env bash
# Builds the DOS program ZYNTRAP.EXE: the program proper, the shared
# platform pieces and the DOS platform (src/platform/dos/), compiled by g++
# for 16-bit real mode and linked by our own linker script into a
# small-model MZ .EXE. No runtime library: start-up code, runtime routines
# and interrupt handlers are our own.
# Usage: build_dos.sh OUT_DIR [test [RELEASE_DIR]]
#   test: the test build, which reads keys from a script and writes the
#   screen to a file (see src/platform/dos/dos_script.cpp), with the
#   platform exercises of e2e/dos/.
#   RELEASE_DIR: a release build's OUT_DIR, made from the same sources; the
#   test build takes from it the objects of the files the test build does
#   not compile differently (none of them, and no header, names
#   ZX_DOS_SCRIPT) instead of compiling them again.
# Writes OUT_DIR/ZYNTRAP.EXE and its link map OUT_DIR/ZYNTRAP.MAP.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$1 variant=${2:-release} reuse=${3:-}
cxx=${CXX_DOS:-g++}
mkdir -p "$out/obj"
out=$(cd "$out" && pwd)

# The target: a 386 in real mode. -march=i686 code would stop on older
# processors.
flags=(-std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib
       -fno-pic -fno-pie -fno-asynchronous-unwind-tables -fno-stack-protector
       -fno-threadsafe-statics -fno-tree-loop-distribute-patterns
       -ffunction-sections -fdata-sections -Wall -Wextra -Werror -I"$src/src" -I"$src")
[ "$variant" = test ] && flags+=(-DZX_DOS_SCRIPT)

mapfile -t sources < <(cd "$src" && {
  find src/control src/equipment -name '*.cpp' ! -name '*_test.cpp'
  printf '%s\n' src/platform/number_format.cpp src/platform/error_messages.cpp
  find src/platform/dos -name '*.cpp' ! -name '*_test.cpp'
  [ "$variant" = test ] && printf '%s\n' src/platform/pc_keys.cpp e2e/dos/exercises.cpp
} | sort)

# The objects the test build may take from the release build: only when no
# header names the test build's macro.
if [ "$variant" = test ] && [ -n "$reuse" ] && [ -d "$reuse/obj" ] \
   && ! grep -rqs ZX_DOS_SCRIPT --include='*.h' "$src/src" "$src/e2e/dos"; then
  reuse=$(cd "$reuse/obj" && pwd)
else
  reuse=
fi
compile() {
  local f=$1 obj
  obj="$out/obj/$(echo "$f" | tr '/' '_' | sed 's/\.[^.]*$//').o"
  if [ -n "$reuse" ] && [ -f "$reuse/${obj##*/}" ] && ! grep -qs ZX_DOS_SCRIPT "$src/$f"; then
    cp "$reuse/${obj##*/}" "$obj"
    return
  fi
  "$cxx" "${flags[@]}" -c "$src/$f" -o "$obj"
}
export -f compile
export src out cxx reuse
export flags_list="${flags[*]}"
rm -f "$out"/obj/*.o
printf '%s\n' "${sources[@]}" | xargs -P 6 -I{} bash -c \
  'read -ra flags <<< "$flags_list"; compile "$1"' _ {}
for s in start interrupts; do
  "$cxx" -m16 -c "$src/src/platform/dos/$s.S" -o "$out/obj/zz_$s.o"
done

# The start-up code first, so that it stands at offset 0 of the code.
ld -m elf_i386 -T "$src/src/platform/dos/zyntrap.ld" --gc-sections --no-check-sections \
  -Map="$out/ZYNTRAP.MAP" -o "$out/zyntrap.elf" "$out/obj/zz_start.o" "$out/obj/zz_interrupts.o" \
  $(ls "$out"/obj/*.o | grep -v '/zz_')
objcopy -O binary "$out/zyntrap.elf" "$out/ZYNTRAP.EXE"
echo "$out/ZYNTRAP.EXE: $(stat -c %s "$out/ZYNTRAP.EXE") bytes"
