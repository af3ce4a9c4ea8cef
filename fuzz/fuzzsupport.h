#pragma once
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// Once per fuzzer process: a QCoreApplication for sockets and timers, and ExeDir in a
// scratch folder so the logs our code writes land there.
void FuzzInit();

// The fuzz input as bytes, as UTF-8 text, and as UTF-16 code units (lone surrogates too).
QByteArray FuzzBytes(const uint8_t *data, size_t size);
QString FuzzUtf8(const uint8_t *data, size_t size);
QString FuzzUtf16(const uint8_t *data, size_t size);

// Stops the fuzzer with a crash report when a property of our code does not hold.
void FuzzCheck(bool holds, const char *what);
