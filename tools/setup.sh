#!/usr/bin/env bash
# Installs what the builds and tests need on Debian 12, as root (or through
# sudo). Quick, and changes nothing, when everything is already there.
set -euo pipefail

packages=(cmake g++ make socat googletest
          g++-mingw-w64-i686 g++-mingw-w64-x86-64
          wine wine64 wine32:i386)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}"
# 32-bit wine needs the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
  "${packages[@]}" </dev/null
