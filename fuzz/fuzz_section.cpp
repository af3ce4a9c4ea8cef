// A section file as another process may have left it: header and texts read back.
// The section's name is the machine's test section, so run this under the lock the
// section tests take.
#include "fuzzsupport.h"

#include "shm/mmfilestringlist.h"

#include <QFile>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const QByteArray sectionPath = '/' + QByteArray(TestSectionName);

// The input becomes the whole section, its size included.
bool WriteSection(const uint8_t *data, size_t size)
{
    UniqueFd fd(::shm_open(sectionPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    return fd.isValid() && ::ftruncate(fd.get(), off_t(size)) == 0
           && ::pwrite(fd.get(), data, size, 0) == ssize_t(size);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInit();
    std::atexit([] { ::shm_unlink(sectionPath.constData()); });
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
