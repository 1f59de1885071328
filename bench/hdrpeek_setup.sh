# Sourced by the hdrpeek benches: builds hdrpeek when it is missing and makes the bench's
# folder, $tmp, removed at the end, with a home of its own inside, so that no run reads or leaves
# a cache of the user's. Sets build, rounds (ROUNDS, default 5) and hdrpeek.
build=${BUILD_DIR:-build/default}
rounds=${ROUNDS:-5}
hdrpeek="$build/inspector/hdrpeek"

if [ ! -x "$hdrpeek" ]; then
    [ -f "$build/build.ninja" ] || cmake --preset default >/dev/null
    cmake --build "$build" --target hdrpeek >/dev/null
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
HOME="$tmp/home"
export HOME
unset XDG_CACHE_HOME
