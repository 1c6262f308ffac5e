#!/usr/bin/env bash
# The main job: installs what is missing and builds the broker.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
mkdir -p build
cmake -S . -B build/win-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release >build/win-i686.configure.log
cmake --build build/win-i686 -j "$(nproc)"
echo "Built into $root/build/win-i686"
