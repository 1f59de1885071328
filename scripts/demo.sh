#!/bin/sh
# Sets up a Debian machine, builds the tools and runs them on the samples shipped in samples/.
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
cmake --preset default >/dev/null
cmake --build --preset default
out="${TMPDIR:-/tmp}/sample.optimised.rdb"
build/default/optimizer/brindle samples/sample.rdb "$out" </dev/null
echo "--- $out"
cat "$out"
echo "---"
build/default/inspector/hdrpeek samples/sample.z64 </dev/null
echo "---"
rm -f "${TMPDIR:-/tmp}/sample.v64"
build/default/fixer/romfix -t v64 -o "${TMPDIR:-/tmp}" samples/sample.z64
