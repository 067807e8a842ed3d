#!/usr/bin/env bash
# Installs what is missing, builds the demo and the loopback room server (build/release), and
# runs the demo from the build folder; every argument goes to the demo (try --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
jobs=${ORVO_JOBS:-$(nproc)}

cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The demo target depends on the room server, so this builds both.
cmake --build "$root/build/release" -j "$jobs" --target orvo_demo

# Logs of the library and the room server go to build/release/log/.
cd "$root/build/release"
exec ./examples/orvo_demo "$@"
