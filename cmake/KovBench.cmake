# kov_add_benchmark(NAME SOURCES...): a benchmark program in build/bin. The
# test command does not run benchmarks, so they are left out of the default
# build; the target `benchmarks` builds them all
# (cmake --build build --target benchmarks, or bash scripts/build.sh benchmarks).
add_custom_target(benchmarks)
function(kov_add_benchmark name)
  add_executable(${name} EXCLUDE_FROM_ALL ${ARGN})
  add_dependencies(benchmarks ${name})
endfunction()
