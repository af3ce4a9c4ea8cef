/*
 * Prints the program name and RUMBLA_VERSION on standard output.
 */
#include "version.h"

#include <cstdio>

void PrintVersion(const char *program)
{
    std::printf("%s %s\n", program, RUMBLA_VERSION);
}
