#pragma once
#include <QString>

struct sockaddr_un;

// <runtime>/RumblaForShakeye.sock, where the main window listens; empty when the
// runtime folder is refused (logged).
QString CompanionSocketPath();

// Fills `address` for `path`; false when the path is too long for a socket address.
bool CompanionSocketAddress(const QString &path, sockaddr_un *address);
