// The byte stream of one sender on the companion socket.
#include "fuzzsupport.h"

#include "common/repeatedcomplaint.h"
#include "platform/companionconnection.h"
#include "platform/companionlistener.h"
#include "platform/companionmessages.h"
#include "platform/companionrecord.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    UniqueFd sender(fds[0]);
    const ssize_t written = ::write(sender.get(), data, size);
    sender.reset();
    if (written < 0)
        return 0;

    // Records arrive in order, every one known, until the first unknown one ends the stream.
    int records = 0;
    bool closed = false;
    RepeatedComplaint complaints(QStringLiteral("CompanionListener.Read"));
    CompanionConnection connection(UniqueFd(fds[1]), complaints, nullptr);
    QObject::connect(&connection, &CompanionConnection::recordReceived, [&](const CompanionRecord &got) {
        const size_t at = size_t(records++) * CompanionRecord::Size;
        FuzzCheck(at + CompanionRecord::Size <= size_t(written), "a record inside the stream");
        const CompanionRecord record = CompanionRecord::decode(reinterpret_cast<const char *>(data) + at);
        FuzzCheck(CompanionMessage::isKnown(got.message) && record.message == got.message
                      && record.wParam == got.wParam && record.lParam == got.lParam,
                  "a record as sent");
        connection.acknowledge(got);  // handled at once, as the program does after its handler
    });
    QObject::connect(&connection, &CompanionConnection::closed, [&] { closed = true; });
    // A bounded number of records a turn, as the event loop would call it again.
    const size_t turns = size / (CompanionListener::RecordsPerTurn * CompanionRecord::Size) + 2;
    for (size_t turn = 0; turn < turns && !closed; ++turn)
        connection.readAvailable();
    FuzzCheck(closed, "a stream that ended closes the connection");
    return 0;
}
