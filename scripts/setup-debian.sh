#!/bin/sh
# Installs the Debian packages that building and testing need, and only those that are missing.
# Extra package names may be given as arguments (other scripts use this for their own tools).
set -eu

# groff-base renders the manual pages, which the test suite checks; nlohmann-json3-dev writes
# hdrpeek's JSON; libgcrypt20-dev computes its hashes and libpugixml-dev reads dump DATs;
# zlib1g-dev inflates zipped images; python3's csv module reads its CSV back in the tests;
# bsdutils's script gives the progress tests a terminal.
packages="cmake ninja-build g++ libgtest-dev groff-base nlohmann-json3-dev libgcrypt20-dev libpugixml-dev zlib1g-dev python3 bsdutils $*"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -qq
# shellcheck disable=SC2086 # the list is meant to split into words
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
