#!/bin/sh
# Lints our own sources and fails on any finding: clang-tidy (checks in .clang-tidy) with the
# default build's compile_commands.json, cppcheck, and clang-format --dry-run.
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh clang-tidy cppcheck clang-format
if [ ! -f build/default/compile_commands.json ]; then cmake --preset default >/dev/null; fi
# The build date header and the like come from the build, so it must be there first.
cmake --build --preset default >/dev/null

# The Windows file layer is compiled on Windows only, so no compile command exists for it here.
tidy_sources=$(find optimizer rom inspector fixer fuzz platform -name '*.cpp' -not -name '*_win32.cpp' -not -name 'win32.cpp' |
    sort)
status=0
echo "clang-tidy: $(echo "$tidy_sources" | wc -l) files"
# shellcheck disable=SC2086 # one file name per word
printf '%s\n' $tidy_sources | xargs -P "$(nproc)" -n 1 clang-tidy -p build/default --quiet \
    >build/default/clang-tidy.log 2>&1 || status=1
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' build/default/clang-tidy.log || true

echo "cppcheck"
cppcheck --enable=warning,performance,portability --error-exitcode=1 --inline-suppr --quiet \
    --std=c++20 --language=c++ -I optimizer/include -I rom/include -I inspector/include \
    -I fixer/include -I platform/include -i optimizer/tests -i rom/tests -i inspector/tests \
    -i fixer/tests -i platform/tests optimizer rom inspector fixer fuzz platform || status=1

echo "clang-format"
find optimizer rom inspector fixer fuzz bench platform -name '*.cpp' -o -name '*.hpp' | sort |
    xargs clang-format --dry-run --Werror || status=1

exit "$status"
