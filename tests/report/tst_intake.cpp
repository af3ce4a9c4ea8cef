/*
 * Checks ReportKey, which keys a report line by its first 14 characters only when the line is
 * longer than that, and FileReport, which files each line under its key: a new key opens a new
 * record at the end of the list, a known key appends the line to that record's HoList.
 */
#include "report/intake.h"

#include <QtTest>

class IntakeTest : public QObject
{
    Q_OBJECT

private slots:
    void key_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("14 characters") << QStringLiteral("2,201401122145") << QString();
        // The shortest line with a key: 15 characters give the first 14, while exactly 14 give an
        // empty key.
        QTest::newRow("15 characters") << QStringLiteral("2,2014011221452") << QStringLiteral("2,201401122145");
        QTest::newRow("report line") << QStringLiteral("2,20140112214522,3,1") << QStringLiteral("2,201401122145");
    }

    void key()
    {
        QFETCH(QString, line);
        QFETCH(QString, key);
        QCOMPARE(ReportKey(line), key);
    }

    void filing()
    {
        const QStringList lines{
            QStringLiteral("2,20140112214522,1,0"),
            QStringLiteral("2,20140112214622,1,0"),  // differs in the 14th character
            QStringLiteral("2,20140112214522,2,0"),
            QStringLiteral("2,20140112214522,2,0"),  // duplicates are kept
        };
        QList<TInfoRec> infoList;
        for (const QString &line : lines)
            FileReport(infoList, ReportKey(line), line);

        // Records keep the order their keys first appeared, and the repeated line is filed twice.
        QCOMPARE(infoList.size(), 2);
        QCOMPARE(infoList[0].ID, QStringLiteral("2,201401122145"));
        QCOMPARE(infoList[0].HoList, (QStringList{lines[0], lines[2], lines[3]}));
        QCOMPARE(infoList[1].ID, QStringLiteral("2,201401122146"));
        QCOMPARE(infoList[1].HoList, QStringList{lines[1]});
    }
};

QTEST_MAIN(IntakeTest)

#include "tst_intake.moc"
