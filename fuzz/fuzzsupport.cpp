/*
 * Provides what every fuzzer shares: a one-time Qt setup with a private scratch folder, conversion
 * of the raw input to bytes or text, and a check that aborts the process when a property fails.
 */
#include "fuzzsupport.h"

#include "common/globals.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

void FuzzInit()
{
    // QCoreApplication keeps references to argc and argv, so they are static and outlive the
    // application object.
    static int argc = 1;
    static char name[] = "rumbla-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir scratch;  // 0700: it serves as the runtime folder too
    // ExeDir and XDG_RUNTIME_DIR both point into the scratch folder, which is removed when its
    // static destructor runs at process exit.
    ExeDir = scratch.path();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path()));
}

QByteArray FuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

QString FuzzUtf8(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

QString FuzzUtf16(const uint8_t *data, size_t size)
{
    // An odd trailing byte is dropped; 5 input bytes give 2 code units.
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(data[2 * i] | data[2 * i + 1] << 8));
    return text;
}

void FuzzCheck(bool holds, const char *what)
{
    if (holds)
        return;
    std::fprintf(stderr, "Property broken: %s\n", what);
    // abort makes the fuzzer record a crash together with the input that caused it.
    std::abort();
}
