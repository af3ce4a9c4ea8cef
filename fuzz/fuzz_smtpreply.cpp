// Server replies arriving in pieces of any size.
#include "fuzzsupport.h"

#include "mail/smtpreply.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInit();
    return 0;
}

// The first byte sets the size of the pieces the rest arrives in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = data[0] + 1;
    const QByteArray stream = FuzzBytes(data + 1, size - 1);

    SmtpReplyReader reader;
    QByteArray taken;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        reader.append(stream.mid(at, piece));
        while (const auto reply = reader.take()) {
            FuzzCheck(!reply->raw.isEmpty() && reply->raw.endsWith('\n'), "a reply ends with its line end");
            FuzzCheck(reply->code >= 0 && reply->code <= 999, "at most three digits");
            reply->text();
            const SmtpCapabilities capabilities(*reply);
            capabilities.has(QStringLiteral("8BITMIME"));
            capabilities.authMechanisms();
            taken += reply->raw;
        }
        reader.overflowed();
    }
    // The replies are the stream cut into pieces: nothing lost, nothing repeated.
    FuzzCheck(stream.startsWith(taken), "replies in stream order");
    FuzzCheck(reader.hasPendingBytes() == (taken.size() < stream.size()), "the rest stays pending");
    return 0;
}
