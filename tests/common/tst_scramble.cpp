/*
 * Tests the password scrambling in common/scramble: Base64Encode and Base64Decode against known
 * text, Encrypt and Decrypt against a pinned value and in round trips, and the key read from
 * RUMBLA_SCRAMBLE_KEY. Decoding is expected to be forgiving: an incomplete group is skipped, and
 * padding shortens only its own group. Tests that set the key rely on cleanup to restore the
 * variable afterwards. Several tests use LogCapture to require either no error lines or exactly
 * one.
 */
#include "common/ansi.h"
#include "common/scramble.h"
#include "logcapture.h"
#include "savedenv.h"

#include <QTest>

#include <algorithm>

class TestScramble : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void base64Encode_data();
    void base64Encode();
    void base64DecodeIsForgiving_data();
    void base64DecodeIsForgiving();
    void pinnedScrambledText();
    void roundTrip_data();
    void roundTrip();
    void paddingFollowsLength_data();
    void paddingFollowsLength();
    void shortStoredValueIsTheText_data();
    void shortStoredValueIsTheText();
    void trailingCharactersAreDropped();
    void keyFromEnvironment_data();
    void keyFromEnvironment();
    void malformedKeyFallsBackWithOneErrorLine();

private:
    // Built with the variable's name; cleanup restores the variable through it.
    const SavedEnv m_key{"RUMBLA_SCRAMBLE_KEY"};
};

namespace {

const QByteArray pinnedPlain = "Passw0rd!";
// Nine plain bytes fill three whole groups, so this gives 12 characters and no padding.
const QByteArray pinnedScrambled = "aj1erjdfjgMw";

// All 256 byte values in ascending order, from 0 to 255.
QByteArray allBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    return bytes;
}

} // namespace

// QTest calls this after every test function, so a key set by one test cannot change the
// built-in-key results of the next.
void TestScramble::cleanup()
{
    m_key.restore();
}

void TestScramble::base64Encode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one byte") << QByteArray("f") << QByteArray("Zg==");
    QTest::newRow("two bytes") << QByteArray("fo") << QByteArray("Zm8=");
    QTest::newRow("three bytes") << QByteArray("foo") << QByteArray("Zm9v");
    QTest::newRow("six bytes") << QByteArray("foobar") << QByteArray("Zm9vYmFy");
    // Chosen so the output holds both non-alphanumeric Base64 characters, + and /.
    QTest::newRow("high bytes") << QByteArray("\xFB\xFF\xBF") << QByteArray("+/+/");
    // Qt's own toBase64 serves as the reference for the full byte range.
    QTest::newRow("every byte") << allBytes() << allBytes().toBase64();
}

void TestScramble::base64Encode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QCOMPARE(Base64Encode(bytes), text);
    QCOMPARE(Base64Decode(text), bytes);
}

void TestScramble::base64DecodeIsForgiving_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("shorter than a group") << QByteArray("Zm9") << QByteArray();
    // The first group gives foo and the three characters left over are dropped, which
    // trailingCharactersAreDropped also relies on through Decrypt.
    QTest::newRow("trailing characters ignored") << QByteArray("Zm9vYmF") << QByteArray("foo");
    // Each group of four is decoded on its own, so = only shortens its own group: 1 + 2 + 3 bytes.
    QTest::newRow("padding does not end decoding") << QByteArray("Zg==Zm8=Zm9v") << QByteArray("ffofoo");
    // With = in the third place the group yields one byte, and its fourth character is not used.
    QTest::newRow("= third gives one byte") << QByteArray("Zm=v") << QByteArray("f");
    QTest::newRow("= fourth gives two bytes") << QByteArray("Zm9=") << QByteArray("fo");
}

void TestScramble::base64DecodeIsForgiving()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Base64Decode(text), bytes);
}

void TestScramble::pinnedScrambledText()
{
    // Changing the built-in key would make every stored password unreadable.
    QCOMPARE(Encrypt(pinnedPlain), pinnedScrambled);
    QCOMPARE(Decrypt(pinnedScrambled), pinnedPlain);
}

void TestScramble::roundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("every byte") << allBytes();
    QByteArray reversed = allBytes();
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("every byte reversed") << reversed;
    // A length of 7 leaves one byte in the last group, so the scrambled text ends in two = signs.
    QTest::newRow("zeros") << QByteArray(7, '\0');
    // Text run through ToAnsi, so the input includes bytes above 0x7F from multi-byte characters.
    QTest::newRow("CP932 text") << ToAnsi(QStringLiteral("パスワード①～"));
}

void TestScramble::roundTrip()
{
    QFETCH(QByteArray, plain);
    // Collects error lines logged while it lives; a round trip must log none.
    LogCapture log;
    const QByteArray scrambled = Encrypt(plain);
    // The output has Base64 length with padding: 256 bytes give (256 + 2) / 3 * 4 = 344
    // characters, and empty input gives 0.
    QCOMPARE(scrambled.size(), (plain.size() + 2) / 3 * 4);
    // Encrypting again must give the same text, so scrambling with one key is deterministic.
    QCOMPARE(Encrypt(plain), scrambled);
    QCOMPARE(Decrypt(scrambled), plain);
    QCOMPARE(log.errorLines(), QStringList());
}

void TestScramble::paddingFollowsLength_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("padding");
    QTest::newRow("one byte") << QByteArray("a") << QByteArray("==");
    QTest::newRow("two bytes") << QByteArray("ab") << QByteArray("=");
    QTest::newRow("three bytes") << QByteArray("abc") << QByteArray();
}

void TestScramble::paddingFollowsLength()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, padding);
    const QByteArray scrambled = Encrypt(plain);
    QCOMPARE(scrambled.size(), 4);
    QVERIFY(scrambled.endsWith(padding));
    // Counting = as well as checking the end shows that no = appears anywhere but in the padding.
    QCOMPARE(scrambled.count('='), padding.size());
}

void TestScramble::shortStoredValueIsTheText_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("one") << QByteArray("a");
    QTest::newRow("two") << QByteArray("==");
    QTest::newRow("three") << QByteArray("pw1");
}

void TestScramble::shortStoredValueIsTheText()
{
    QFETCH(QByteArray, stored);
    // A stored value shorter than one group of four comes back as it is, even ==. Base64Decode, by
    // contrast, returns nothing for Zm9.
    QCOMPARE(Decrypt(stored), stored);
}

void TestScramble::trailingCharactersAreDropped()
{
    // Six bytes scramble to 8 characters; one to three extra characters form an incomplete group,
    // which decoding skips.
    const QByteArray scrambled = Encrypt("secret");
    for (const QByteArray &tail : {QByteArray("A"), QByteArray("AB"), QByteArray("ABC")})
        QCOMPARE(Decrypt(scrambled + tail), QByteArray("secret"));
}

void TestScramble::keyFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("sameAsBuiltIn");
    QTest::newRow("built-in in decimal") << QByteArray("14973 49843 7977") << true;
    // Hex with 0x or 0X and any run of blanks or tabs, leading and trailing included, is read as
    // the same three numbers as the decimal row.
    QTest::newRow("built-in in hex, extra blanks") << QByteArray(" 0x3A7D  0XC2B3\t0x1f29 ") << true;
    // A different valid key gives different text, yet still decrypts to the plain value.
    QTest::newRow("other key") << QByteArray("1 2 3") << false;
}

void TestScramble::keyFromEnvironment()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, sameAsBuiltIn);
    LogCapture log;
    qputenv("RUMBLA_SCRAMBLE_KEY", key);
    const QByteArray scrambled = Encrypt(pinnedPlain);
    QCOMPARE(scrambled == pinnedScrambled, sameAsBuiltIn);
    QCOMPARE(Decrypt(scrambled), pinnedPlain);
    QCOMPARE(log.errorLines(), QStringList());
}

void TestScramble::malformedKeyFallsBackWithOneErrorLine()
{
    LogCapture log;
    // Too few numbers, a number of 65536, and non-numbers are all refused; every call then falls
    // back to the built-in key and matches the pinned text.
    for (const QByteArray &key : {QByteArray("1 2"), QByteArray("65536 1 1"), QByteArray("a b c")}) {
        qputenv("RUMBLA_SCRAMBLE_KEY", key);
        QCOMPARE(Encrypt(pinnedPlain), pinnedScrambled);
        QCOMPARE(Decrypt(pinnedScrambled), pinnedPlain);
    }
    // Six calls under three different malformed keys still log one error line.
    QCOMPARE(log.errorLines().size(), 1);
    QVERIFY(log.errorLines().first().contains(QLatin1String("Encrypt:RUMBLA_SCRAMBLE_KEY")));
}

QTEST_MAIN(TestScramble)

#include "tst_scramble.moc"
