#include "urlpolicy.h"

// The secure scheme passes for any host; the plain scheme passes only for the three loopback
// names, compared exactly.
bool UrlAllowed(const QUrl &url, const QString &secure, const QString &plain)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == secure)
        return true;
    const QString host = url.host();
    return url.scheme() == plain
           && (host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("localhost"));
}
