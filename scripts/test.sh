#!/usr/bin/env bash
# Checks that every include keeps to the layering (scripts/check-layers.sh), then builds and
# runs every test: a normal build, an AddressSanitizer + UndefinedBehaviorSanitizer build, and a
# ThreadSanitizer build of the tests labelled "threading".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/check-layers.sh"
jobs=${ORVO_JOBS:-$(nproc)}

build() {
  local name=$1; shift
  cmake -S "$root" -B "$root/build/$name" -G Ninja "$@" >/dev/null
  cmake --build "$root/build/$name" -j "$jobs"
}

run_tests() {
  local name=$1; shift
  echo "== tests: $name"
  ctest --test-dir "$root/build/$name" --output-on-failure --timeout 180 -j "$jobs" "$@"
}

build release -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_tests release
# What an application gets: a staged install used from outside the tree, and the Debian package.
bash "$root/packaging/check-consumer.sh" "$root/build/release"
bash "$root/packaging/check-package.sh" "$root/build/release"

build asan -DCMAKE_BUILD_TYPE=Debug -DORVO_SANITIZE=address,undefined -DORVO_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run_tests asan

build tsan -DCMAKE_BUILD_TYPE=Debug -DORVO_SANITIZE=thread -DORVO_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_tests tsan -L threading

bash "$root/scripts/fuzz.sh" 6

# Last: the API reference, which fails while a public part of include/ is undocumented.
echo "== api reference"
cmake --build "$root/build/release" --target orvo_api_reference
