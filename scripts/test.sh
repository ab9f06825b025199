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
# The builds of steps 2 and 3 run while step 1's tests run, at the idle
# scheduling class: they take only the processor time the tests leave unused
# (the display tests mostly wait), so the tests run as on an idle machine.
# Their output goes to build-asan.log and build-clang-core.log, shown when a
# build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
jobs=$(nproc 2>/dev/null || echo 2)
suppressions="$PWD/scripts/lsan.supp"

# Steps 2 and 3's builds. The sanitizer build keeps line tables only (-g1):
# all a report's stack needs.
build_asan() {
    cmake -S . -B build-asan -G Ninja -DKOV_CORE_ONLY=OFF -DKOV_SANITIZE=ON -DKOV_WERROR=ON -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
    local fuzzers=() f
    for f in core/fuzz/*.cpp bookbuilder/fuzz/*.cpp; do fuzzers+=("$(basename "$f" .cpp)"); done
    # The build runs a sanitized program too (assetgen draws the images).
    LSAN_OPTIONS="suppressions=$suppressions" cmake --build build-asan -j "$jobs" \
        --target core_tests bookbuilder_tests "${fuzzers[@]}" app_tests platform_tests link_tests tomewright_tests
}
build_clang_core() {
    cmake -S . -B build-clang-core -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKOV_CORE_ONLY=ON \
        -DKOV_SANITIZE=OFF -DKOV_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build-clang-core -j "$jobs"
}
# Waits for a build started in the background; shows its output if it failed.
finish() {
    if wait "$1"; then return 0; fi
    echo "test.sh: the build failed; its output ($2):" >&2
    cat "$2" >&2
    return 1
}

# The sanitizer build, then the clang build, at the idle scheduling class,
# each in a process group of its own that ends with the script.
in_background() {
    exec setsid chrt --idle 0 bash -c "set -euo pipefail; $(declare -f "$1")
        jobs=$(printf %q "$jobs") suppressions=$(printf %q "$suppressions"); ${2:-} $1"
}
in_background build_asan >build-asan.log 2>&1 &
asan_build=$!
in_background build_clang_core "tail --pid=$asan_build -f /dev/null;" >build-clang-core.log 2>&1 &
clang_build=$!
trap 'kill -- -$asan_build -$clang_build 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

status=0
(cd build && xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
    ctest --output-on-failure -j "$jobs" --timeout 600) || status=1

if finish $asan_build build-asan.log; then
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        LSAN_OPTIONS="suppressions=$suppressions" \
        ctest --output-on-failure -j "$jobs" --timeout 600 -L '^(core|bookbuilder|app|platform|link)$') || status=1
else
    status=1
fi

if finish $clang_build build-clang-core.log; then
    (cd build-clang-core && ctest --output-on-failure -j "$jobs" --timeout 600 -LE fuzz) || status=1
else
    status=1
fi

exit $status
