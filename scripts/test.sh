#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and runs every test:
#  1. the whole build under CTest, inside a virtual X display (Xvfb) for the
#     tests that open real windows; the others use Qt's offscreen platform;
#  2. the program again under AddressSanitizer and UndefinedBehaviorSanitizer
#     (build-asan, only the programs this step runs): the core's and the book
#     builder's unit tests and bounded fuzz runs, and the window tests that
#     need no X display (Qt's offscreen platform): the frame, its panes,
#     dialogs and settings sheet (app_tests), held input and the rest of the
#     platform layer (platform_tests), the link (link_tests) and the book
#     builder's dialog (tomewright_tests). Any sanitizer report stops its test
#     and fails the run, and so does any leak but fontconfig's
#     (scripts/lsan.supp);
#  3. the core again built by clang, warnings as errors, with its unit tests
#     (its fuzz runs are step 2's).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
jobs=$(nproc 2>/dev/null || echo 2)

status=0
(cd build && xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
    ctest --output-on-failure -j "$jobs" --timeout 600) || status=1

cmake -S . -B build-asan -G Ninja -DKOV_CORE_ONLY=OFF -DKOV_SANITIZE=ON -DKOV_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
fuzzers=()
for f in core/fuzz/*.cpp bookbuilder/fuzz/*.cpp; do fuzzers+=("$(basename "$f" .cpp)"); done
# The build runs a sanitized program too (assetgen draws the images).
suppressions="$PWD/scripts/lsan.supp"
LSAN_OPTIONS="suppressions=$suppressions" cmake --build build-asan -j "$jobs" \
    --target core_tests bookbuilder_tests "${fuzzers[@]}" app_tests platform_tests link_tests tomewright_tests
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$suppressions" \
    ctest --output-on-failure -j "$jobs" --timeout 600 -L '^(core|bookbuilder|app|platform|link)$') || status=1

cmake -S . -B build-clang-core -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKOV_CORE_ONLY=ON \
    -DKOV_SANITIZE=OFF -DKOV_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-clang-core -j "$jobs"
(cd build-clang-core && ctest --output-on-failure -j "$jobs" --timeout 600 -LE fuzz) || status=1

exit $status
