#!/usr/bin/env bash
# Code and data of each subsystem of the DOS program, from its link map, and
# what is left of the two 64 KB segments.
# Usage: dos_sizes.sh ZYNTRAP.MAP
set -euo pipefail
awk '
  function hex(t,   i, v, c) {
    v = 0; t = tolower(t); sub(/^0x/, "", t)
    for (i = 1; i <= length(t); i++) { c = index("0123456789abcdef", substr(t, i, 1)); v = v * 16 + c - 1 }
    return v
  }
  # An input section line: name (perhaps on the line before), address, size, object.
  # The object files of the DOS build folder: the portable files under their
  # own paths, the DOS platform beside its CMakeLists.txt.
  function subsystem(obj) {
    if (obj ~ /\/src\/control\/[^\/]+$/) return "control (run control)"
    if (obj ~ /\/src\/equipment\/cpu\/[^\/]+$/) return "equipment/cpu"
    if (obj ~ /\/src\/equipment\/memory\/[^\/]+$/) return "equipment/memory"
    if (obj ~ /\/src\/equipment\/storage\/[^\/]+$/) return "equipment/storage"
    if (obj ~ /\/src\/equipment\/video\/[^\/]+$/) return "equipment/video"
    if (obj ~ /\/src\/equipment\/serial\/[^\/]+$/) return "equipment/serial"
    if (obj ~ /\/e2e\/[^\/]+\/[^\/]+$/) return "test build exercises"
    if (obj ~ /\/src\/platform\/[^\/]+$/) return "platform (shared pieces)"
    if (obj ~ /CMakeFiles\/zyntrap(_test)?\.dir\/[^\/]+$/) return "platform/dos"
    return "other"
  }
  /^\.text / { out = "code" } /^\.data / { out = "data" } /^\.bss / { out = "bss" }
  /^\/DISCARD\// { out = "" }
  out != "" && /^ \.[A-Za-z_.]/ {
    if (NF >= 4) { add($3, $4) } else { pending = 1 }
    next
  }
  out != "" && pending && /^ +0x/ { pending = 0; if (NF >= 3) add($2, $3); next }
  { pending = 0 }
  function add(size, obj) { bytes[subsystem(obj), out] += hex(size); names[subsystem(obj)] = 1 }
  /__code_size = SIZEOF/ { code = hex($1) }
  /__stack_top = / { top = hex($1) }
  END {
    printf "%-26s %8s %8s %8s\n", "subsystem", "code", "data", "bss"
    n = split("control (run control)|equipment/cpu|equipment/memory|equipment/storage|equipment/video|equipment/serial|platform (shared pieces)|platform/dos|test build exercises|other", order, "|")
    for (i = 1; i <= n; i++) {
      s = order[i]
      if (!(s in names)) continue
      printf "%-26s %8d %8d %8d\n", s, bytes[s, "code"], bytes[s, "data"], bytes[s, "bss"]
      tc += bytes[s, "code"]; td += bytes[s, "data"]; tb += bytes[s, "bss"]
    }
    printf "%-26s %8d %8d %8d\n", "total", tc, td, tb
    printf "code segment: %d of 65536 bytes used (with alignment), %d left\n", code, 65536 - code
    printf "data segment: %d of 65536 bytes used (data, bss, %d stack and alignment), %d left\n", top, top - td - tb, 65536 - top
  }' "$1"
