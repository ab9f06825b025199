# kov_add_gtest(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [ENV VAR=value ...] [LABELS l ...] [TIMEOUT s] [RUN_SERIAL]
#               [PCH STD|QTGUI|QTWIDGETS])
# One GoogleTest program in build/tests, its cases registered with CTest.
# PCH names the test programs' set of precompiled headers it reuses
# (KovPch.cmake): Qt Widgets' for a program that links Qt Widgets, Qt Gui's
# for one that links Qt Gui only, the standard library's (the default) for
# the others.
function(kov_add_gtest name)
  cmake_parse_arguments(T "RUN_SERIAL" "TIMEOUT;PCH" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KOV_TEST_DIR})
  kov_test_settings(${name})
  if(NOT T_PCH)
    set(T_PCH STD)
  endif()
  string(TOLOWER ${T_PCH} set)
  target_precompile_headers(${name} REUSE_FROM kov_pch_tests_${set})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(serial FALSE)
  if(T_RUN_SERIAL)
    set(serial TRUE)
  endif()
  # An empty ENVIRONMENT value would vanish from the list and shift the
  # properties after it, so each property is added only when it has a value.
  set(props TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${serial})
  if(T_ENV)
    list(APPEND props ENVIRONMENT "${T_ENV}")
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${KOV_TEST_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# What every test program (and the donors of their precompiled headers) is
# built with.
function(kov_test_settings name)
  # The test programs' own code is built to build quickly (-Og: about as
  # quick to build as -O0, and its loops run several times faster), with the
  # line tables a backtrace needs; the code they test is built as the
  # programs are.
  target_compile_options(${name} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-Og;-g1>")
  # Linked at fixed addresses: a program with no relocations to apply starts
  # sooner, and every test case is a program started anew.
  target_link_options(${name} PRIVATE -no-pie)
  # Every test program may use the guards of core/tests (test_guards.h).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/core/tests)
  target_compile_definitions(${name} PRIVATE KOV_BIN_DIR="${KOV_BIN_DIR}" KOV_TEST_DIR="${KOV_TEST_DIR}"
                             KOV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()
