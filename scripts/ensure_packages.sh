#!/usr/bin/env bash
# Installs the Debian packages the build needs, when run as root; otherwise
# names the missing ones and stops.
# Usage: ensure_packages.sh build|dos|test
set -euo pipefail
# libpng and zlib: pictures of the screen; console-setup-linux: the console
# fonts whose glyphs the pictures of text take (without it they show boxes);
# nlohmann-json3-dev: the journal; libisal-dev: the drives' CRC-32 checks.
packages=(g++ cmake make pkg-config libpng-dev zlib1g-dev console-setup-linux
          nlohmann-json3-dev libisal-dev)
# The DOS program: 16-bit code from g++ with the 32-bit multilib headers.
dos_packages=(gcc-multilib g++-multilib binutils)
case "${1:-build}" in
  dos) packages+=("${dos_packages[@]}") ;;
  test)
    # ninja-build: the suite's builds.
    # strace: the check that a synced drive syncs every write; dmsetup and e2fsprogs: a
    # disk that corrupts reads, where the device mapper may be used; prometheus-node-exporter
    # and curl: the metrics file served as a rack's scraper reads it.
    packages+=(ninja-build libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev tmux jq
               strace dmsetup e2fsprogs prometheus-node-exporter curl)
    # The DOS program and the PC emulator its tests run in.
    packages+=("${dos_packages[@]}" dosbox)
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
