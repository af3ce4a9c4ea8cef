// The companion's popup conditions as the conditions page shows them.
#include "formfixture.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

class PopupDisplayTest : public QObject
{
    Q_OBJECT

private slots:
    void pageShowsTheSetInForce();
};

void PopupDisplayTest::pageShowsTheSetInForce()
{
    FormFixture f;  // no file: the companion's conditions are in force
    f.open();
    TReportPath &reports = f.reports();
    reports.PopupCondition(8 + 65536 * 10, 5);
    QCOMPARE(f.find<QLineEdit>("Edit4")->text(), QStringLiteral("4.0"));
    QCOMPARE(f.find<QLineEdit>("Edit3")->text(), QStringLiteral("5.0"));
    QVERIFY(f.find<QRadioButton>("RadioButton5")->isChecked());
    QVERIFY(reports.Conditions.InForce().KeihoOnly);

    reports.PopupCondition(12 + 65536 * 3, 0);  // thresholds change, flags stay on
    QCOMPARE(reports.Conditions.InForce().Mag, 12);
    QCOMPARE(f.find<QLineEdit>("Edit4")->text(), QStringLiteral("6.0"));

    // With the own conditions in force the page keeps showing them.
    Gui::click(f.find<QRadioButton>("RadioButton4"));
    reports.PopupCondition(18, 2);
    QVERIFY(reports.Conditions.Shakeye.MagEnabled);
    QCOMPARE(reports.Conditions.InForce().Mag, reports.Conditions.Self.Mag);
    QCOMPARE(f.find<QLineEdit>("Edit4")->text(), QStringLiteral("5.0"));
}

QTEST_MAIN(PopupDisplayTest)

#include "tst_popupdisplay.moc"
