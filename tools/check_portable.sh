#!/usr/bin/env bash
# The program proper and the shared platform pieces must build for a bare PC:
# compiled freestanding, without exceptions or RTTI, they may reach nothing
# but platform operations, each other, and memcpy, memset, memmove, memcmp;
# and the same again compiled for the DOS program's 16-bit target.
# Usage: check_portable.sh CXX SOURCE_DIR PLATFORM_LIBRARY [DOS_OBJECTS]
#   DOS_OBJECTS: the object folder of a DOS program built from the same
#   sources (tools/build_dos.sh OUT_DIR: OUT_DIR/obj), whose 16-bit objects
#   are taken instead of compiling those files again for the 16-bit target.
set -euo pipefail
cxx=$1 src=$2 platform_lib=$3 dos_objects=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t files < <(cd "$src" && {
  find src/control src/equipment -name '*.cpp' ! -name '*_test.cpp' 2>/dev/null
  printf '%s\n' src/platform/number_format.cpp src/platform/cp437.cpp src/platform/error_messages.cpp \
    src/platform/pc_keys.cpp
} | sort)

status=0
# Only the platform's declarations and header-only parts of the library.
allowed_std='^(array|string_view|cstdint|cstddef|optional|algorithm|type_traits|atomic|bit|limits|utility)$'
allowed_own='^(platform/(console|machine|dos_files|text|checkpoint|number_format|cp437|pc_keys|text_rules|random_sequence|shape_rules)\.h|control/.*\.h|equipment/.*\.h)$'
for f in "${files[@]}"; do
  while read -r inc; do
    if [[ $inc =~ ^\<(.*)\>$ ]]; then
      [[ ${BASH_REMATCH[1]} =~ $allowed_std ]] || { echo "$f: includes <${BASH_REMATCH[1]}>"; status=1; }
    elif [[ $inc =~ ^\"(.*)\"$ ]]; then
      [[ ${BASH_REMATCH[1]} =~ $allowed_own ]] || { echo "$f: includes \"${BASH_REMATCH[1]}\""; status=1; }
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$src/$f")
done

# Compile them side by side: one object a file.
compile() {
  local f=$1 obj
  obj="$work/$(echo "$f" | tr '/' '_').o"
  # -fno-pic: a program for a bare PC is not position independent (with it, a
  # handler bound from another file would reach the GOT).
  "$cxx" -std=c++20 -O2 -fno-pic -ffreestanding -fno-exceptions -fno-rtti -Wall -Wextra \
    -I"$src/src" -c "$src/$f" -o "$obj" || { echo "$f: does not compile freestanding"; return 1; }
}
export -f compile
export cxx src work
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} bash -c 'compile "$1"' _ {} || status=1

nm --defined-only -g "$work"/*.o 2>/dev/null | awk 'NF==3 {print $3}' | sort -u > "$work/own"
nm --defined-only -g "$platform_lib" 2>/dev/null | awk 'NF==3 {print $3}' | sort -u > "$work/platform"
printf '%s\n' memcpy memset memmove memcmp > "$work/allowed"
sort -u "$work/own" "$work/platform" "$work/allowed" > "$work/known"
# Each object's undefined symbols that are not known, found in one pass.
for obj in "$work"/*.o; do
  while read -r sym; do
    echo "$(basename "$obj" .o): reaches $(echo "$sym" | c++filt)"; status=1
  done < <(nm -u "$obj" | awk '{print $2}' | grep -vxFf "$work/known" || true)
done

# The same files for the DOS program's target, 16-bit real mode on a 386:
# they may reach nothing but each other, the DOS platform's operations and
# the allow-list.
mkdir -p "$work/16" "$work/16dos"
# The DOS program's object of a file, when there is one: the same file
# compiled for the same target with the same flags and more (-Werror).
dos_object() {
  [ -n "$dos_objects" ] || return 1
  local obj
  obj="$dos_objects/$(echo "$1" | tr '/' '_' | sed 's/\.[^.]*$//').o"
  [ -f "$obj" ] && [ "$obj" -nt "$src/$1" ] && echo "$obj"
}
compile16() {
  local f=$1 obj reused
  obj="$work/16/$(echo "$f" | tr '/' '_').o"
  if reused=$(dos_object "$f"); then cp "$reused" "$obj"; return; fi
  "$cxx" -std=c++20 -m16 -march=i386 -Os -fno-pic -fno-pie -ffreestanding -fno-exceptions \
    -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-stack-protector \
    -Wall -Wextra -I"$src/src" -c "$src/$f" -o "$obj" \
    || { echo "$f: does not compile for the 16-bit target"; return 1; }
}
compile16dos() {
  local f=$1 obj reused
  obj="$work/16dos/$(echo "$f" | tr '/' '_').o"
  if reused=$(dos_object "$f"); then cp "$reused" "$obj"; return; fi
  "$cxx" -std=c++20 -m16 -march=i386 -Os -fno-pic -fno-pie -ffreestanding -fno-exceptions \
    -fno-rtti -fno-threadsafe-statics -I"$src/src" -c "$src/$f" -o "$obj" \
    || { echo "$f: DOS platform does not compile"; return 1; }
}
export -f dos_object compile16 compile16dos
export dos_objects
mapfile -t dos_files < <(cd "$src" && find src/platform/dos -name '*.cpp' ! -name '*_test.cpp' | sort)
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} bash -c 'compile16 "$1"' _ {} || status=1
printf '%s\n' "${dos_files[@]}" | xargs -P "$(nproc)" -I{} bash -c 'compile16dos "$1"' _ {} || status=1
nm --defined-only -g "$work"/16/*.o "$work"/16dos/*.o 2>/dev/null | awk 'NF==3 {print $3}' \
  | sort -u > "$work/known16"
cat "$work/allowed" >> "$work/known16"
for obj in "$work"/16/*.o; do
  while read -r sym; do
    echo "$(basename "$obj" .o) (16-bit): reaches $(echo "$sym" | c++filt)"; status=1
  done < <(nm -u "$obj" | awk '{print $2}' | grep -vxFf "$work/known16" || true)
done

[ $status -eq 0 ] && echo "portable: ${#files[@]} files, only platform operations and the allow-list, also for the 16-bit target"
exit $status
