// Subject and display names of any text, in either charset.
#include "fuzzsupport.h"

#include "mail/mailcharset.h"
#include "mail/mailheader.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInit();
    return 0;
}

// The first byte picks the charset; the rest is UTF-16, so lone surrogates come too.
// Header texts stay far below 512 characters; longer ones only slow the search, as
// every candidate word is encoded afresh.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 1 + 2 * 512)
        return 0;
    const bool utf8 = data[0] & 1;
    const QString text = FuzzUtf16(data + 1, size - 1);

    encodeMailText(text, utf8);

    MailHeaderField subject("Subject", utf8);
    subject.appendText(headerSafe(text));
    MailHeaderField to("To", utf8);
    to.appendPhrase(headerSafe(text));
    to.appendToken("<a@example.com>");
    to.appendDirect(",");
    to.appendPhrase(headerSafe(text.left(text.size() / 2)));
    to.appendToken("<b@example.com>");

    // Whatever the text, a field is one field: every line end is CR LF followed by
    // folding white space, except the last.
    for (const QByteArray &field : {subject.bytes(), to.bytes()}) {
        FuzzCheck(field.endsWith("\r\n"), "a field ends with CR LF");
        for (qsizetype i = 0; i < field.size(); ++i) {
            const char c = field[i];
            FuzzCheck(c != '\0', "no NUL in a field");
            if (c == '\r')
                FuzzCheck(i + 1 < field.size() && field[i + 1] == '\n', "CR only before LF");
            if (c == '\n')
                FuzzCheck(field[i - 1] == '\r'
                              && (i + 1 == field.size() || field[i + 1] == ' ' || field[i + 1] == '\t'),
                          "a line end inside a field is folding");
        }
    }
    return 0;
}
