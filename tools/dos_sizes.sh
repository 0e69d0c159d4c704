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
  function subsystem(obj) {
    sub(/.*\//, "", obj)
    if (obj ~ /^src_control_/) return "control (run control)"
    if (obj ~ /^src_equipment_cpu_/) return "equipment/cpu"
    if (obj ~ /^src_equipment_memory_/) return "equipment/memory"
    if (obj ~ /^src_equipment_storage_/) return "equipment/storage"
    if (obj ~ /^src_equipment_video_/) return "equipment/video"
    if (obj ~ /^src_equipment_serial_/) return "equipment/serial"
    if (obj ~ /^src_platform_dos_/ || obj ~ /^zz_/) return "platform/dos"
    if (obj ~ /^src_platform_/) return "platform (shared pieces)"
    if (obj ~ /^e2e_/) return "test build exercises"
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
