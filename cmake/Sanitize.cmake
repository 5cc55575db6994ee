# Sanitizer and fuzzing builds, each in a build folder of its own.
#
# TV_SANITIZE=ON builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report ends the process (no recovery), so a
# test that meets one fails. TV_FUZZ=ON (clang only) adds the libFuzzer
# harnesses of tests/fuzz; it implies the sanitizers and gives all code the
# coverage instrumentation the fuzzer steers by.
option(TV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TV_FUZZ "Build the libFuzzer harnesses of tests/fuzz (needs clang; implies TV_SANITIZE)" OFF)

if(TV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TV_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(TV_SANITIZE ON CACHE BOOL "" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
