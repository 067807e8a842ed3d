#!/usr/bin/env bash
# Fails when an #include "..." points up the layering: every source folder may include its own
# headers and those of the layers below it, nothing more. Usage: check-layers.sh [source root]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)

# The layers from the bottom up: each may include the layers listed before it, or, after a
# ':', exactly the layers it names. A folder inside a layer folder that is listed itself (such
# as tests/support) is its own layer.
layer_order='
# The public surface includes nothing of ours; the layers that speak its records (the exported
# log settings, the stand-ins, the room) include it.
include            :
# The thread and OS layers are the lowest and know nothing of each other.
platform/thread    :
platform/os        :
common
logger
# netkit sits above logger: its reactor, lookups and sessions write their failures into the
# SDK log, and the logger needs nothing of the network kit.
platform/netkit
transport
# The stand-ins are shared libraries of their own: they carry the thread layer and what they
# use of common, and nothing of the logger, the network kit or the transport.
platform/avcore    : include platform/thread common
platform/warpkit   : include platform/thread platform/avcore
room
tools
examples
fuzz
tests/support
tests
# The benchmarks reuse the test servers, but no test code.
bench              : include platform/thread platform/os common logger platform/netkit
                     transport platform/avcore platform/warpkit room tools tests/support
'

layers=()
declare -A allowed=()
declare -A outside=()  # the files in no layer, each told once
last=
while IFS= read -r line; do
  line=${line%%#*}
  [[ -z ${line// } ]] && continue
  if [[ $line == ' '* ]]; then  # a continued list of the layer above
    for name in $line; do allowed["$last|$name"]=1; done
    continue
  fi
  name=${line%%:*}; name=${name// }
  allowed["$name|$name"]=1
  if [[ $line == *:* ]]; then
    for below in ${line#*:}; do allowed["$name|$below"]=1; done
  else
    for below in "${layers[@]}"; do allowed["$name|$below"]=1; done
  fi
  layers+=("$name")
  last=$name
done <<<"$layer_order"

# Sets `layer` to the innermost listed layer holding a path inside the root; empty when none.
find_layer() {
  local path=$1 name
  layer=
  for name in "${layers[@]}"; do
    if [[ $path == "$name"/* && ${#name} -gt ${#layer} ]]; then layer=$name; fi
  done
}

# The path without "." and ".." parts; ".." parts that climb above the root stay.
normal_path() {
  local IFS=/ part parts=()
  for part in $1; do
    case $part in
      '' | .) ;;
      ..) if ((${#parts[@]})) && [[ ${parts[-1]} != .. ]]; then unset 'parts[-1]'; else parts+=(..); fi ;;
      *) parts+=("$part") ;;
    esac
  done
  printf '%s' "${parts[*]}"
}

# Sets `target` to where the compiler finds a quoted include: beside the including file, then in
# the root and in include/ (the library's include paths). Empty for headers outside the tree.
find_target() {
  local from_dir=$1 name=$2 candidate
  target=
  for candidate in "$from_dir/$name" "$name" "include/$name"; do
    [[ -f $root/$candidate ]] || continue
    [[ $candidate == *./* ]] && candidate=$(normal_path "$candidate")
    target=$candidate
    return
  done
}

cd "$root"
# Every top-level source folder but the build trees; a file in no layer is a fault, so a new
# folder gets its place in the order above.
folders=()
for name in */; do
  name=${name%/}
  [[ $name == build* ]] || folders+=("$name")
done
faults=0
while IFS= read -r hit; do
  file=${hit%%:*}; rest=${hit#*:}; number=${rest%%:*}; text=${rest#*:}
  [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
  included=${BASH_REMATCH[1]}
  find_target "${file%/*}" "$included"
  [[ -z $target ]] && continue
  find_layer "$file"; from=$layer
  if [[ -z $from ]]; then
    if [[ -z ${outside["$file"]:-} ]]; then
      outside["$file"]=1
      echo "$file: is in no layer; give its folder a place in scripts/check-layers.sh" >&2
      faults=$((faults + 1))
    fi
    continue
  fi
  find_layer "$target"; to=$layer
  if [[ -z $to || $target == ../* ]]; then
    echo "$file:$number: includes $included, which is in no layer" >&2
    faults=$((faults + 1))
  elif [[ -z ${allowed["$from|$to"]:-} ]]; then
    echo "$file:$number: $from includes $included of $to, which is not below it" >&2
    faults=$((faults + 1))
  fi
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cpp' \
           '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${folders[@]}")

if ((faults > 0)); then
  echo "layer check: $faults include(s) break the layering" >&2
  exit 1
fi
echo "layer check: every include keeps to the layering"
