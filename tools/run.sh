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

source tools/lib.sh
arch=$(windows_arch)
build=${RUN_BUILD_DIR:-build/win-$arch}
build_windows_targets "$build" "$arch" port_broker broker_cli
exec bash tools/demo/shared-line.sh "$build" "$@"
