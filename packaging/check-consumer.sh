#!/usr/bin/env bash
# Installs a build into a staged prefix and checks it as an application sees it: every public
# header compiles alone from the installed folder, the installed library carries no loopback
# endpoints, and tests/consumer builds once through find_package and once through pkg-config,
# links liborvokit by its soname and joins a room on the installed room server.
# The installed demo runs too. Usage: check-consumer.sh BUILD_DIR [ADDRESS [DEMO_ADDRESS]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
host=${2:-127.0.1.21}
demo_host=${3:-127.0.1.22}
work=$build/consumer-check
stage=$work/stage
server_pid=

fail() { echo "consumer check: $*" >&2; exit 1; }
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
trap stop_server EXIT

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$stage" >/dev/null
pc_file=$(find "$stage" -name orvokit.pc)
[ -n "$pc_file" ] || fail "no orvokit.pc in $stage"
export PKG_CONFIG_PATH=$(dirname "$pc_file")
libdir=$(pkg-config --variable=libdir orvokit)
libdir=$(cd "$libdir" && pwd)
[ "$libdir" = "$(dirname "$(dirname "$pc_file")")" ] || fail "orvokit.pc names $libdir"

echo "== consumer: headers of $stage/include/orvokit"
units=$work/header-units
mkdir -p "$units"
for header in "$stage"/include/orvokit/*.h; do
  name=$(basename "$header" .h)
  echo "#include <orvokit/$name.h>" >"$units/$name.cpp"
done
c++ -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I"$stage/include" "$units"/*.cpp

# The installed library is the placeholder build, whatever the build tree tested.
library=$libdir/liborvokit.so.3
grep -q 'clientlog\.orvokit\.invalid' "$library" || fail "$library lacks the placeholder endpoints"
if grep -q '127\.0\.0\.1:9/store-client-log' "$library"; then
  fail "$library carries the loopback endpoints of the tests"
fi

echo "== consumer: find_package"
cmake -S "$root/tests/consumer" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$stage" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
grep -qx "orvokit_DIR:PATH=$libdir/cmake/orvokit" "$work/cmake/CMakeCache.txt" ||
  fail "find_package found another orvokit: $(grep orvokit_DIR "$work/cmake/CMakeCache.txt")"
cmake --build "$work/cmake" >/dev/null

echo "== consumer: pkg-config"
mkdir -p "$work/pkgconfig"
# shellcheck disable=SC2046
c++ -std=c++17 -Wall -Wextra -Werror -pthread "$root/tests/consumer/main.cpp" \
  -o "$work/pkgconfig/orvo_consumer" $(pkg-config --cflags --libs orvokit) -Wl,-rpath,"$libdir"

for consumer in "$work/cmake/orvo_consumer" "$work/pkgconfig/orvo_consumer"; do
  # Read whole before matching: grep -q would end the pipe early, and pipefail would count
  # the writer's broken pipe as a failure.
  dynamic=$(readelf -d "$consumer")
  grep -q 'NEEDED.*\[liborvokit\.so\.3\]' <<<"$dynamic" ||
    fail "$consumer does not link liborvokit by its soname"
  resolved=$(ldd "$consumer")
  grep -Eq "^\s*liborvokit\.so\.3 => $libdir/liborvokit\.so\.3 " <<<"$resolved" ||
    fail "ldd of $consumer: $(grep orvokit <<<"$resolved" || echo 'no liborvokit')"
done
[ "$(readlink "$libdir/liborvokit.so.3")" = liborvokit.so.3.6.0 ] ||
  fail "liborvokit.so.3 points at $(readlink "$libdir/liborvokit.so.3")"

echo "== consumer: joins on $host"
cd "$work"
"$stage/bin/orvo_room_server" --host "$host" >"$work/room_server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  grep -q "room server ready" "$work/room_server.out" && break
  kill -0 "$server_pid" 2>/dev/null || fail "the room server ended: $(cat "$work/room_server.out")"
  sleep 0.1
done
grep -q "room server ready" "$work/room_server.out" ||
  fail "the room server was not ready within 10 s"
user=0
for consumer in "$work/cmake/orvo_consumer" "$work/pkgconfig/orvo_consumer"; do
  user=$((user + 1))
  if ! timeout 60 "$consumer" "$host" consumerroom "user$user" >"$work/consumer$user.out" 2>&1; then
    fail "$consumer did not join: $(cat "$work/consumer$user.out")"
  fi
  grep "^joined" "$work/consumer$user.out"
done
stop_server

echo "== consumer: the installed demo on $demo_host"
# It starts the room server installed beside it.
if ! timeout 60 "$stage/bin/orvo_demo" --host "$demo_host" --seconds 0 >"$work/demo.out" 2>&1; then
  fail "the installed demo failed: $(cat "$work/demo.out")"
fi
grep "finished" "$work/demo.out"
echo "consumer check passed"
