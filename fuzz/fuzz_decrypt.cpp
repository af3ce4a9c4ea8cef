// A stored password as the settings file holds it.
#include "fuzzsupport.h"

#include "common/scramble.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    // Decrypt runs on arbitrary bytes only to catch crashes; its result is ignored.
    Decrypt(bytes);
    // Both round trips must return exactly the input bytes, whatever they hold.
    FuzzCheck(Decrypt(Encrypt(bytes)) == bytes, "a scrambled password unscrambles to itself");
    FuzzCheck(Base64Decode(Base64Encode(bytes)) == bytes, "Base64 round trip");
    return 0;
}
