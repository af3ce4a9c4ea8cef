#pragma once
#include <QByteArray>
#include <QString>

// A gzip stream inflated, or why not. Inflating stops at `limit` bytes of output: a larger
// result is refused, so a small compressed frame cannot fill the memory.
struct Inflated
{
    QByteArray Bytes;
    QString Error;  // empty when Bytes holds the whole content
};

Inflated Gunzip(const QByteArray &compressed, qsizetype limit);

// The other way: bytes as one gzip stream, for frames made up by tests and benchmarks.
QByteArray Gzip(const QByteArray &bytes);
