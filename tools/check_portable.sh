#!/usr/bin/env bash
# The program proper and the shared platform pieces must build for a bare PC:
# they include only the platform's declarations and the header-only parts of
# the library, and, compiled freestanding without exceptions or RTTI, they
# reach nothing but platform operations, each other, and memcpy, memset,
# memmove, memcmp; the same again for the DOS program's 16-bit objects.
# The build compiles the objects (ninja keeps them up to date); this only
# reads them.
# Usage: check_portable.sh SOURCE_DIR SOURCES PLATFORM_LIBRARY OBJECTS [DOS_OBJECTS DOS_PLATFORM_OBJECTS]
#   SOURCES, OBJECTS: files naming the portable sources and their
#   freestanding objects, one a line; PLATFORM_LIBRARY: the virtual PC's
#   platform library, whose operations they may reach.
#   DOS_OBJECTS, DOS_PLATFORM_OBJECTS: the same sources' 16-bit objects of
#   the DOS build, and the DOS program's own objects (start-up code, DOS
#   platform), whose operations they may reach there.
set -euo pipefail
src=$1 sources=$2 platform_lib=$3 objects=$4 dos_objects=${5:-} dos_platform=${6:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t files < <(grep -v '^$' "$sources")
status=0
allowed_std='^(array|string_view|cstdint|cstddef|optional|algorithm|type_traits|atomic|bit|limits|utility)$'
allowed_own='^(platform/(console|machine|dos_files|text|checkpoint|number_format|cp437|pc_keys|text_rules|random_sequence|shape_rules|console_rules|display_adapters|item_rules|utf8)\.h|control/.*\.h|equipment/.*\.h|run/.*\.h)$'
for f in "${files[@]}"; do
  while read -r inc; do
    if [[ $inc =~ ^\<(.*)\>$ ]]; then
      [[ ${BASH_REMATCH[1]} =~ $allowed_std ]] || { echo "${f#"$src"/}: includes <${BASH_REMATCH[1]}>"; status=1; }
    elif [[ $inc =~ ^\"(.*)\"$ ]]; then
      [[ ${BASH_REMATCH[1]} =~ $allowed_own ]] || { echo "${f#"$src"/}: includes \"${BASH_REMATCH[1]}\""; status=1; }
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$f")
done

# Each object's undefined symbols that are not among the known ones.
unknown() {
  local list=$1 known=$2 what=$3 obj
  while read -r obj; do
    [ -n "$obj" ] || continue
    while read -r sym; do
      echo "${obj##*/}$what: reaches $(echo "$sym" | c++filt)"; status=1
    done < <(nm -u "$obj" | awk '{print $2}' | grep -vxFf "$known" || true)
  done < "$list"
}
defined() { xargs nm --defined-only -g 2>/dev/null | awk 'NF==3 {print $3}'; }
printf '%s\n' memcpy memset memmove memcmp > "$work/allowed"

grep -v '^$' "$objects" | defined > "$work/own"
nm --defined-only -g "$platform_lib" 2>/dev/null | awk 'NF==3 {print $3}' > "$work/platform"
sort -u "$work/own" "$work/platform" "$work/allowed" > "$work/known"
unknown "$objects" "$work/known" ""

checked16=""
if [ -n "$dos_objects" ]; then
  cat "$dos_objects" "$dos_platform" | grep -v '^$' | defined | sort -u - "$work/allowed" > "$work/known16"
  unknown "$dos_objects" "$work/known16" " (16-bit)"
  checked16=", also for the 16-bit target"
fi

[ $status -eq 0 ] && echo "portable: ${#files[@]} files, only platform operations and the allow-list$checked16"
exit $status
