#!/usr/bin/env bash
# Configures and builds everything into build/ (build/bin is the program folder),
# with compiler warnings as errors. The compilers are CMake's choice unless CC
# and CXX name them (CC=clang CXX=clang++); KOV_BUILD_DIR names another build
# folder (KOV_BUILD_DIR=build-clang). Arguments name targets to build in place
# of the default set (the programs, tools and tests): `bash scripts/build.sh
# benchmarks` builds the benchmarks, which the default set leaves out.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
dir=${KOV_BUILD_DIR:-build}
compilers=()
if [ -n "${CC:-}" ]; then compilers+=("-DCMAKE_C_COMPILER=$CC"); fi
if [ -n "${CXX:-}" ]; then compilers+=("-DCMAKE_CXX_COMPILER=$CXX"); fi
cmake -S . -B "$dir" -G Ninja "${compilers[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_CORE_ONLY=OFF -DKOV_SANITIZE=OFF \
    -DKOV_WERROR=ON >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
