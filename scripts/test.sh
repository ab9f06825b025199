#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and runs every test:
#  1. the whole build under CTest, inside a virtual X display (Xvfb) for the
#     tests that open real windows; the others use Qt's offscreen platform;
#  2. the core again under AddressSanitizer and UndefinedBehaviorSanitizer,
#     with its unit tests and its bounded fuzz runs;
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

cmake -S . -B build-asan -G Ninja -DKOV_CORE_ONLY=ON -DKOV_SANITIZE=ON -DKOV_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$jobs" --timeout 600) || status=1

cmake -S . -B build-clang-core -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKOV_CORE_ONLY=ON \
    -DKOV_SANITIZE=OFF -DKOV_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-clang-core -j "$jobs"
(cd build-clang-core && ctest --output-on-failure -j "$jobs" --timeout 600 -LE fuzz) || status=1

exit $status
