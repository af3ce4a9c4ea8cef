#pragma once
#include <QUrl>

// A service URL: the secure scheme to any host; the plain one (http, ws) only to this
// machine (127.0.0.1, ::1, localhost), for tests and private relays.
bool UrlAllowed(const QUrl &url, const QString &secure, const QString &plain);
