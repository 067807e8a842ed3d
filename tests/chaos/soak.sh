#!/usr/bin/env bash
# The chaos soak: ten members in one room, twenty seeded fault scripts of 30 s (link faults up
# to 30 % loss, a 5 s silent server, a member's line cut, the server killed and started again;
# members share screens, play movies and library files, withdraw cameras, move into a second room
# and back, and add and remove CDN pushes),
# the whole set played ORVO_CHAOS_REPEAT times, then one results table. Builds what it needs.
# The bed binds fixed loopback addresses: run it alone, or in a network namespace of its own:
#   unshare --net bash -c 'ip link set lo up && bash tests/chaos/soak.sh [build folder]'
# ORVO_CHAOS_MEMBERS, ORVO_CHAOS_SCRIPTS, ORVO_CHAOS_REPEAT, ORVO_CHAOS_LENGTH_MS and
# ORVO_CHAOS_SEED (the first seed) change the set; ORVO_CHAOS_RESTART=0 leaves out the restart,
# ORVO_CHAOS_EVICT=1 adds an eviction (a member evicts another, which joins again).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
cmake --build "$build" -j "${ORVO_JOBS:-3}" --target test_chaos >/dev/null
mkdir -p "$build/tests/chaos/soak"
cd "$build/tests/chaos/soak"
export ORVO_CHAOS_MEMBERS=${ORVO_CHAOS_MEMBERS:-10}
export ORVO_CHAOS_SCRIPTS=${ORVO_CHAOS_SCRIPTS:-20}
export ORVO_CHAOS_REPEAT=${ORVO_CHAOS_REPEAT:-1}
"$build/tests/chaos/test_chaos" --gtest_also_run_disabled_tests --gtest_filter='ChaosBedTest.*Soak'
