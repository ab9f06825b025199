#!/usr/bin/env bash
# Configures and builds everything into build/ (build/bin is the program folder),
# with compiler warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_CORE_ONLY=OFF -DKOV_SANITIZE=OFF -DKOV_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
