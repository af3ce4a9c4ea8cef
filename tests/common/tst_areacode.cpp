/*
 * Tests the area-code table and its two lookups. The table is first read with the log captured, to
 * check its size and that no error lines appear. Its row order, three-digit codes, trimmed
 * non-empty names and unique codes are then checked. Code-to-name and name-to-code lookups must
 * match exactly, and anything that does not match character for character gives an empty string.
 */
#include "common/areacode.h"
#include "logcapture.h"

#include <QTest>

class TestAreaCode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loadsWholeTableInOrder();
    void lookup_data();
    void lookup();
    void unknownNames_data();
    void unknownNames();
};

void TestAreaCode::initTestCase()
{
    LogCapture log;
    // The table is read on first use, so the capture must be alive at this call to catch any error
    // line from reading it.
    QCOMPARE(AreaCodeTable().size(), 189);  // read here, on first use
    QCOMPARE(log.errorLines(), QStringList());
}

void TestAreaCode::loadsWholeTableInOrder()
{
    const QList<TAreaCodeRec> &table = AreaCodeTable();
    const auto row = [&table](int i) { return table[i].AreaCode + QLatin1Char(' ') + table[i].Name; };
    QCOMPARE(row(0), QStringLiteral("100 石狩地方北部"));
    QCOMPARE(row(9), QStringLiteral("105 渡島地方北部"));
    // Rows 139 to 141 keep the table's own order, which puts 703 before 702: the table is not
    // sorted by code.
    QCOMPARE(row(139), QStringLiteral("700 山口県北部"));
    QCOMPARE(row(140), QStringLiteral("703 山口県東部"));
    QCOMPARE(row(141), QStringLiteral("702 山口県西部"));
    QCOMPARE(row(182), QStringLiteral("807 沖縄県西表島"));
    QCOMPARE(row(183), QStringLiteral("354 神津島"));
    QCOMPARE(row(188), QStringLiteral("359 小笠原"));
    QStringList codes;
    for (const TAreaCodeRec &rec : table) {
        QCOMPARE(rec.AreaCode.size(), 3);
        QVERIFY2(!rec.Name.isEmpty() && rec.Name.trimmed() == rec.Name, qPrintable(rec.Name));
        codes.append(rec.AreaCode);
    }
    // Still counting 189 after removing duplicates shows that each code appears once.
    codes.removeDuplicates();
    QCOMPARE(codes.size(), 189);
}

void TestAreaCode::lookup_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("341") << QStringLiteral("341") << QStringLiteral("千葉県北西部");
    QTest::newRow("350") << QStringLiteral("350") << QStringLiteral("東京都２３区");
    QTest::newRow("807") << QStringLiteral("807") << QStringLiteral("沖縄県西表島");
    QTest::newRow("359") << QStringLiteral("359") << QStringLiteral("小笠原");
    QTest::newRow("412") << QStringLiteral("412") << QStringLiteral("山梨県東部・富士五湖");
    QTest::newRow("999") << QStringLiteral("999") << QString();
    // Only the exact three characters match: shorter, longer, blank-led or zero-led codes give an
    // empty name.
    QTest::newRow("34") << QStringLiteral("34") << QString();
    QTest::newRow("3410") << QStringLiteral("3410") << QString();
    QTest::newRow("leading blank") << QStringLiteral(" 341") << QString();
    QTest::newRow("leading zero") << QStringLiteral("0341") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestAreaCode::lookup()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(AreaCodeToName(code), name);
    // The round trip back to the code is checked only for known codes.
    if (!name.isEmpty())
        QCOMPARE(AreaCodeForName(name), code);
}

void TestAreaCode::unknownNames_data()
{
    QTest::addColumn<QString>("name");
    // The table's name uses full-width digits, so the half-width 23 does not match.
    QTest::newRow("half-width digits") << QStringLiteral("東京都23区");
    QTest::newRow("trailing blank") << QStringLiteral("千葉県北西部 ");
    QTest::newRow("prefecture only") << QStringLiteral("千葉県");
    QTest::newRow("a code") << QStringLiteral("341");
    QTest::newRow("empty") << QString();
}

void TestAreaCode::unknownNames()
{
    QFETCH(QString, name);
    QCOMPARE(AreaCodeForName(name), QString());
}

QTEST_MAIN(TestAreaCode)

#include "tst_areacode.moc"
