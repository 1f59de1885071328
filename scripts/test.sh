#!/bin/sh
# Sets up a Debian machine, then configures, builds and runs every test of both tools.
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/workflow.sh default
