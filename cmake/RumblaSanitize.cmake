# RUMBLA_SANITIZE: everything built with AddressSanitizer and UndefinedBehaviorSanitizer;
# undefined behaviour stops the program instead of printing and going on.
# RUMBLA_FUZZ: the libFuzzer harnesses in fuzz/ (clang only). Our code is built with
# coverage feedback for them; without libFuzzer linked the sanitizer runtime ignores it,
# so the test suite runs from the same tree.
option(RUMBLA_SANITIZE "Build with ASan and UBSan" OFF)
option(RUMBLA_FUZZ "Build the libFuzzer harnesses in fuzz/ (clang)" OFF)

if(RUMBLA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(RUMBLA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "RUMBLA_FUZZ needs clang (libFuzzer): configure with CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
