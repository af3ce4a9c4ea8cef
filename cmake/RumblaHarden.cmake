# Debian's hardening flags (dpkg-buildflags) for every g++ build. The clang build of
# make sanitize and make fuzz goes without them: the sanitizers bring their own checks.
# _FORTIFY_SOURCE needs an optimised build; without one glibc warns, and a warning fails CI.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
