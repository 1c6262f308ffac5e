#!/usr/bin/env bash
# Installs what the builds and tests need on Debian 12, as root (or through
# sudo). Quick, and changes nothing, when everything is already there.
set -euo pipefail
# 32-bit wine needs the i386 architecture, which install-packages adds.
exec "$(dirname "$0")/install-packages" \
  cmake g++ make socat tmux googletest python3-serial \
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 \
  wine wine64 wine32:i386
