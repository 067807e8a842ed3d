#!/usr/bin/env bash
# Makes the Debian package of a build with cpack and checks it: its file list is the library
# with its sibling libraries, the headers, the CMake and pkg-config files and the two programs;
# its Depends names exactly the Debian packages that provide what the packaged binaries link
# (found here with dpkg -S, independently of dpkg-shlibdeps), among them libcurl4, libssl3,
# zlib1g and libminizip1. Usage: check-package.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
version=3.6.0
soversion=${version%%.*}

fail() { echo "package check: $*" >&2; exit 1; }

echo "== package: cpack"
rm -rf "$build/package"
(cd "$build" && cpack --config CPackConfig.cmake) >"$build/cpack.log" 2>&1 ||
  { cat "$build/cpack.log" >&2; fail "cpack failed"; }
deb=$build/package/orvokit_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb"

config=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" | tr '[:upper:]' '[:lower:]')
expected=$(mktemp)
actual=$(mktemp)
unpacked=$(mktemp -d)
trap 'rm -rf "$expected" "$actual" "$unpacked"' EXIT
{
  echo ./usr/bin/orvo_demo
  echo ./usr/bin/orvo_room_server
  for header in "$root"/include/*.h; do echo "./usr/include/orvokit/$(basename "$header")"; done
  for library in orvokit avcore warpkit; do
    echo "./usr/lib/lib$library.so"
    echo "./usr/lib/lib$library.so.$soversion"
    echo "./usr/lib/lib$library.so.$version"
  done
  echo ./usr/lib/cmake/orvokit/orvokitConfig.cmake
  echo ./usr/lib/cmake/orvokit/orvokitConfigVersion.cmake
  echo ./usr/lib/cmake/orvokit/orvokitTargets.cmake
  echo "./usr/lib/cmake/orvokit/orvokitTargets-${config:-noconfig}.cmake"
  echo ./usr/lib/pkgconfig/orvokit.pc
} | sort >"$expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$actual"
diff -u "$expected" "$actual" || fail "unexpected file list (- expected, + packaged)"
echo "files: $(wc -l <"$actual") ($(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | \
  sed 's|^\./usr/||' | tr '\n' ' '))"

# The package each directly linked library of the packaged binaries comes from.
dpkg-deb -x "$deb" "$unpacked"
linked=()
cache=$(ldconfig -p)
for binary in "$unpacked"/usr/bin/* "$unpacked"/usr/lib/*.so."$version"; do
  while read -r needed; do
    [ -e "$unpacked/usr/lib/$needed" ] && continue  # one of the package's own
    path=$(awk -v name="$needed" '$1 == name && /x86-64/ && !found {print $NF; found = 1}' <<<"$cache")
    [ -n "$path" ] || fail "$(basename "$binary") links $needed, which is not installed"
    owner=
    for candidate in "$path" "/usr$path" "${path#/usr}" "$(readlink -f "$path")"; do
      owner=$(dpkg -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p') || owner=
      [ -n "$owner" ] && break
    done
    [ -n "$owner" ] || fail "no Debian package provides $path"
    linked+=("$owner")
  done < <(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done
want=$(printf '%s\n' "${linked[@]}" | sort -u)
depends=$(dpkg-deb -f "$deb" Depends)
got=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
[ "$want" = "$got" ] ||
  fail "Depends is '$depends', the binaries link packages: $(echo $want)"
for package in libcurl4 libssl3 zlib1g libminizip1; do
  grep -qx "$package" <<<"$got" || fail "Depends lacks $package: $depends"
done
echo "Depends: $depends"
grep -qx "liborvokit $soversion orvokit (>= $version)" <(dpkg-deb -I "$deb" shlibs) ||
  fail "shlibs: $(dpkg-deb -I "$deb" shlibs)"
echo "package check passed: $deb"
