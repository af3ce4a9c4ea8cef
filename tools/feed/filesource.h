#pragma once
#include <QStringList>

class Feeder;

// File modes: each FILE is one telegram; "-" is a stream of telegrams on standard
// input, each taken as soon as its root element closes. Returns at the end of input.
void FeedFiles(Feeder &feeder, const QStringList &files);

// One file, one telegram (also used for the files of a watched folder).
void FeedFile(Feeder &feeder, const QString &path);
