// A section file as another process may have left it: header and texts read back. The
// section lives in the fuzzer's own runtime folder, so nothing else on the machine meets it.
#include "fuzzsupport.h"

#include "platform/sharedsection.h"
#include "shm/mmfilestringlist.h"

#include <QFile>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray sectionPath()
{
    static const QByteArray path = QFile::encodeName(SharedSection::path(QString::fromLatin1(TestSectionName)));
    return path;
}

// The input becomes the whole section, its size included.
bool WriteSection(const uint8_t *data, size_t size)
{
    UniqueFd fd(::open(sectionPath().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    return fd.isValid() && ::ftruncate(fd.get(), off_t(size)) == 0
           && ::pwrite(fd.get(), data, size, 0) == ssize_t(size);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInit();
    // Built before the exit handler is registered, so it is destroyed after the handler ran.
    sectionPath();
    std::atexit([] { ::unlink(sectionPath().constData()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || !WriteSection(data, size))
        return 0;
    TMMFileStringList list(false, true);
    const int count = list.Count();
    FuzzCheck(count >= 0 && count <= TMMF_FAT::Slots, "a count the header can hold");
    for (int i = -1; i <= count; ++i)
        FuzzCheck(2 * qint64(list.GetString(i).size()) <= qint64(size), "a text inside the section");
    return 0;
}
