#!/usr/bin/env bash
# The main job: installs what is missing, builds the broker and broker_cli, and
# shows the broker sharing one virtual serial line among several clients under
# wine (tools/demo/shared-line.sh). Ctrl-C stops it and everything it started.
#
#   bash tools/run.sh [SECONDS]
#
# Without SECONDS it runs until Ctrl-C, or for 15 seconds when standard input is
# not a terminal. RUN_BUILD_DIR names another Windows build tree to use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh

# 32-bit wine needs a kernel that runs 32-bit programs; not every host has one.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  arch=i686
else
  arch=x86_64
  echo "NOTICE: this kernel cannot run 32-bit programs, so 32-bit wine cannot start here;"
  echo "        running the x86_64 build under 64-bit wine instead."
fi
build=${RUN_BUILD_DIR:-build/win-$arch}
mkdir -p "$(dirname "$build")"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release >"$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
fi
echo "building port_broker and broker_cli in $build"
cmake --build "$build" -j "$(nproc)" --target port_broker broker_cli >"$build.run-build.log" 2>&1 \
  || { cat "$build.run-build.log"; exit 1; }
exec bash tools/demo/shared-line.sh "$build" "$@"
