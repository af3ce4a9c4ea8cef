#pragma once

// What --version prints for every command: "PROGRAM VERSION" and a line end on
// standard output, the version being the project's one version.
void PrintVersion(const char *program);
