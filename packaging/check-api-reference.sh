#!/usr/bin/env bash
# Generates the API reference of a folder of public headers with Doxygen and fails when a
# public method, callback, record or field (or an exported function) has no documentation, or
# when a comment is malformed. Usage: check-api-reference.sh HEADER_DIR OUTPUT_DIR
# The pages are written to OUTPUT_DIR/html/index.html.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
headers=$(cd "$1" && pwd)
mkdir -p "$2"
output=$(cd "$2" && pwd)
warnings=$output/warnings.txt

# Each header counts as documented, so that Doxygen also asks for its exported functions.
files=$output/files.dox
: >"$files"
for header in "$headers"/*.h; do
  printf '/** \\file %s */\n' "$(basename "$header")" >>"$files"
done
rm -rf "$output/html"
{
  cat "$here/Doxyfile"
  echo "INPUT = \"$headers\" \"$here/mainpage.dox\" \"$files\""
  echo "OUTPUT_DIRECTORY = \"$output\""
  echo "STRIP_FROM_PATH = \"$headers\""
  echo "WARN_LOGFILE = \"$warnings\""
} | doxygen - >/dev/null

# Constants (enumerations, their values, typedefs, macros) are read from the headers as written;
# every other warning counts: an undocumented member or compound, or a malformed comment.
problems=$(grep -v '^\s*$' "$warnings" |
  grep -Ev 'Member .* \((enumeration|enumvalue|typedef|macro definition)\) of .* is not documented' ||
  true)
if [ -n "$problems" ]; then
  echo "$problems" >&2
  echo "api reference failed in $headers (warnings above: $(wc -l <<<"$problems"))" >&2
  exit 1
fi
echo "api reference: $output/html/index.html"
