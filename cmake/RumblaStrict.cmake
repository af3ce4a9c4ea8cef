# rumbla_strict: warnings and Qt's stricter API for our own code. Every target built from
# src/, tools/, tests/, fuzz/ and bench/ links it PRIVATE, so it reaches no outside code
# and no target that merely links ours.
add_library(rumbla_strict INTERFACE)
target_compile_options(rumbla_strict INTERFACE -Wall -Wextra)
target_compile_definitions(rumbla_strict INTERFACE
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_URL_CAST_FROM_STRING QT_NO_FOREACH)
