// The page "受信元": what it applies, when the window says so, and what it shows of the feeder.
#include "formfixture.h"
#include "savedenv.h"
#include "common/areacode.h"
#include "common/filewrite.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Start values for the page: latitude 10.5 and longitude 20.5 are what a refused entry keeps in
// coordinates, and area 350 is the one areaSetsTheUsersArea opens with.
const QString PlaceFile = QStringLiteral("[Feed]\r\nLatitude=10.5\r\nLongitude=20.5\r\nArea=350\r\n");

void showFeedPage(FormFixture &f)
{
    // The page is picked before the window shows, and the wait makes sure the window is up before
    // key clicks go to its boxes.
    Gui::choosePage(f.form(), "FeedPage");
    f.form().show();
    if (!QTest::qWaitForWindowExposed(&f.form()))
        qFatal("the settings window was not shown");
}

// Types over the box's text and leaves it with Return, as the user does.
void enter(QLineEdit *box, const QString &text)
{
    box->selectAll();
    // With empty text nothing would be typed and the selection would stay, so Delete clears it;
    // Return then makes the page apply the box, which typing alone does not.
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    Gui::typeInto(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

QStringList rows(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

// initTestCase points XDG_RUNTIME_DIR at runtime, where statusRowsFollowTheFile writes the
// feeder's status file that the page reads.
class FeedPageTest : public QObject
{
    Q_OBJECT

    const SavedEnv runtimeDir{"XDG_RUNTIME_DIR"};
    QTemporaryDir runtime;

private slots:
    void initTestCase();

    void coordinates_data();
    void coordinates();
    void appliesOnlyChanges();
    void areaSetsTheUsersArea();
    void writtenBackWithTheHiddenKeys();
    void statusRowsFollowTheFile();
};

void FeedPageTest::initTestCase()
{
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
}

void FeedPageTest::coordinates_data()
{
    // applied is the field's value in FeedSettings after Return; error is text the error label
    // must contain, empty when no error is shown.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("applied");
    QTest::addColumn<QString>("error");
    QTest::newRow("latitude") << "LatitudeBox" << "35.68" << "35.68" << "";
    // Blanks around the number are trimmed, and the value is kept as typed, so 90.000 stays 90.000
    // rather than being shortened.
    QTest::newRow("latitude blanks around") << "LatitudeBox" << " 35.5 " << "35.5" << "";
    QTest::newRow("south pole") << "LatitudeBox" << "-90" << "-90" << "";
    QTest::newRow("north pole written long") << "LatitudeBox" << "90.000" << "90.000" << "";
    // An empty box is accepted and applies an empty value.
    QTest::newRow("latitude emptied") << "LatitudeBox" << "" << "" << "";
    QTest::newRow("latitude unchanged") << "LatitudeBox" << "10.5" << "10.5" << "";
    // Values past 90 or 180 either way, or with a comma, exponent, degree sign, letters or a bare
    // trailing point, are refused and the file's 10.5 or 20.5 stays applied.
    QTest::newRow("beyond the pole") << "LatitudeBox" << "90.01" << "10.5" << "緯度";
    QTest::newRow("comma") << "LatitudeBox" << "35,68" << "10.5" << "緯度";
    QTest::newRow("exponent") << "LatitudeBox" << "1e1" << "10.5" << "緯度";
    QTest::newRow("degree sign") << "LatitudeBox" << "35.6°" << "10.5" << "緯度";
    QTest::newRow("letters") << "LatitudeBox" << "N35" << "10.5" << "緯度";
    QTest::newRow("longitude") << "LongitudeBox" << "139.77" << "139.77" << "";
    QTest::newRow("date line") << "LongitudeBox" << "-180" << "-180" << "";
    QTest::newRow("beyond the date line") << "LongitudeBox" << "180.5" << "20.5" << "経度";
    QTest::newRow("longitude with E") << "LongitudeBox" << "139.77E" << "20.5" << "経度";
    QTest::newRow("bare point") << "LongitudeBox" << "139." << "20.5" << "経度";
}

void FeedPageTest::coordinates()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, applied);
    QFETCH(QString, error);
    FormFixture f(PlaceFile);
    TSendMailForm &form = f.open();
    showFeedPage(f);
    // The spy starts after open, so the window's first read of the file is not counted.
    QSignalSpy changed(&form, &TSendMailForm::feedChanged);

    enter(f.find<QLineEdit>(qPrintable(box)), typed);
    const TFeedSettings feed = form.FeedSettings();
    QCOMPARE(box == QLatin1String("LatitudeBox") ? feed.Latitude : feed.Longitude, applied);
    const QString shown = f.find<QLabel>("FeedErrorLabel")->text();
    // The label is empty exactly when no error is expected; contains also holds for an empty
    // error.
    QCOMPARE(shown.isEmpty(), error.isEmpty());
    QVERIFY2(shown.contains(error), qPrintable(shown));
    const QString before = box == QLatin1String("LatitudeBox") ? QStringLiteral("10.5") : QStringLiteral("20.5");
    // feedChanged fires once only when the applied value moved: the unchanged row and every
    // refused row keep 10.5 or 20.5 and count 0, while the emptied row counts 1.
    QCOMPARE(changed.count(), applied == before ? 0 : 1);

    // A bad value is named until a good one replaces it; the file keeps the applied one.
    enter(f.find<QLineEdit>(qPrintable(box)), QStringLiteral("12.25"));
    QVERIFY(f.find<QLabel>("FeedErrorLabel")->text().isEmpty());
    f.close();
    // The file holds the last good value, for example Latitude=12.25, never a refused one.
    QVERIFY(f.iniLines().contains(
        (box == QLatin1String("LatitudeBox") ? QStringLiteral("Latitude=") : QStringLiteral("Longitude=")) + "12.25"));
}

void FeedPageTest::appliesOnlyChanges()
{
    FormFixture f;
    TSendMailForm &form = f.open();
    showFeedPage(f);
    QSignalSpy changed(&form, &TSendMailForm::feedChanged);
    // Reading the file tells once, whether or not anything differs.
    form.ReadIni();
    QCOMPARE(changed.count(), 1);
    changed.clear();
    auto *dmdata = f.find<QCheckBox>("DMDataCheck");
    auto *key = f.find<QLineEdit>("DMDataKeyBox");
    // The key box masks its text and stays disabled until DMDataCheck is ticked.
    QCOMPARE(key->echoMode(), QLineEdit::Password);
    QVERIFY(!key->isEnabled());

    // Each tick of a source box applies at once and counts one change.
    Gui::click(f.find<QCheckBox>("WolfxCheck"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(form.FeedSettings().Wolfx);
    Gui::click(dmdata);
    QVERIFY(key->isEnabled());
    QCOMPARE(changed.count(), 2);
    // Typing alone applies nothing; leaving the box does.
    Gui::typeInto(key, QStringLiteral("key-123"));
    QVERIFY(form.FeedSettings().DMDataKey.isEmpty());
    // Return applies the key, bringing the count to 3.
    QTest::keyClick(key, Qt::Key_Return);
    QCOMPARE(form.FeedSettings().DMDataKey, QStringLiteral("key-123"));
    QCOMPARE(changed.count(), 3);
    // Leaving a box again, or typing the same, is no change.
    QTest::keyClick(key, Qt::Key_Return);
    enter(f.find<QLineEdit>("LatitudeBox"), QString());
    QCOMPARE(changed.count(), 3);

    // Three more ticks make three more changes; unticking DMData disables the key box again.
    Gui::click(f.find<QCheckBox>("P2PQuakeCheck"));
    Gui::click(f.find<QCheckBox>("DrillsCheck"));
    Gui::click(dmdata);
    QCOMPARE(changed.count(), 6);
    QVERIFY(!key->isEnabled());
    const TFeedSettings feed = form.FeedSettings();
    QVERIFY(!feed.DMData);
    QCOMPARE(feed.DMDataKey, QStringLiteral("key-123"));  // kept for the next tick
    QVERIFY(feed.Wolfx && feed.P2PQuake && feed.Drills);
}

void FeedPageTest::areaSetsTheUsersArea()
{
    FormFixture f(PlaceFile);
    TSendMailForm &form = f.open();
    // A reference, so the checks below see the value as the window changes it.
    QString &area = f.reports().ComposeState.AreaCode;
    QCOMPARE(area, QStringLiteral("350"));
    auto *box = f.find<QComboBox>("AreaBox");
    // The box shows the area's name from AreaCodeToName, and its first item is empty and means no
    // area.
    QCOMPARE(box->currentText(), AreaCodeToName(QStringLiteral("350")));
    QVERIFY(box->itemText(0).isEmpty());

    // A companion's area holds until the page's changes.
    f.reports().SetAreaCode(QStringLiteral("211"));
    showFeedPage(f);
    QSignalSpy changed(&form, &TSendMailForm::feedChanged);
    // Item 2 is table entry 1, since item 0 is the empty one; choosing it replaces the companion's
    // 211 in the reports' state.
    Gui::choose(box, 2);
    QCOMPARE(box->currentText(), AreaCodeTable().at(1).Name);
    QCOMPARE(area, AreaCodeTable().at(1).AreaCode);
    QCOMPARE(form.FeedSettings().Area, area);
    QCOMPARE(changed.count(), 1);

    // None is no area: the last one stays in force.
    Gui::choose(box, 0);
    QVERIFY(form.FeedSettings().Area.isEmpty());
    QCOMPARE(area, AreaCodeTable().at(1).AreaCode);
    // Each choice counts one change, and the file gets an empty Area= line.
    QCOMPARE(changed.count(), 2);
    f.close();
    QVERIFY(f.iniLines().contains(QStringLiteral("Area=")));
}

void FeedPageTest::writtenBackWithTheHiddenKeys()
{
    const QString hidden = QStringLiteral("DMDataApi=http://127.0.0.1:8001/v2\r\nWolfxUrl=ws://127.0.0.1:8002/\r\n"
                                          "P2PQuakeUrl=ws://127.0.0.1:8003/\r\nP2PQuakeApi=http://127.0.0.1:8004/\r\n"
                                          "AlarmSeconds=45\r\n");
    // An area the table lacks stays as it was.
    FormFixture f(QStringLiteral("[Feed]\r\nArea=999\r\n") + hidden);
    TSendMailForm &form = f.open();
    // An area missing from the table is shown in the box as its raw code.
    QCOMPARE(f.find<QComboBox>("AreaBox")->currentText(), QStringLiteral("999"));
    showFeedPage(f);
    enter(f.find<QLineEdit>("LatitudeBox"), QStringLiteral("35.68"));
    enter(f.find<QLineEdit>("LongitudeBox"), QStringLiteral("139.77"));
    Gui::click(f.find<QCheckBox>("DMDataCheck"));
    enter(f.find<QLineEdit>("DMDataKeyBox"), QStringLiteral("SECRET-api-key"));
    Gui::click(f.find<QCheckBox>("P2PQuakeCheck"));
    const TFeedSettings applied = form.FeedSettings();
    // The area and AlarmSeconds, which no control on the page sets, come through unchanged in the
    // applied settings.
    QCOMPARE(applied.Area, QStringLiteral("999"));
    QCOMPARE(applied.AlarmSeconds, 45);
    f.close();

    const QStringList lines = f.iniLines();
    const int at = lines.indexOf(QStringLiteral("[Feed]"));
    QVERIFY(at >= 0);
    // The section runs from [Feed] to the first empty line after it, and that empty line is kept
    // in the slice.
    QStringList section = lines.mid(at, lines.indexOf(QString(), at) - at + 1);
    QVERIFY(!section.join('\n').contains(QStringLiteral("SECRET")));
    // The key's line is dropped before comparing because its stored text is not the typed key, as
    // the check above shows.
    section.removeIf([](const QString &line) { return line.startsWith(QLatin1String("DMDataKey=")); });
    // Keys already in the file keep their place and order; the page's own keys follow, with the
    // ticks written as 1 or 0.
    QCOMPARE(section, QStringList({"[Feed]", "Area=999", "DMDataApi=http://127.0.0.1:8001/v2",
                                   "WolfxUrl=ws://127.0.0.1:8002/", "P2PQuakeUrl=ws://127.0.0.1:8003/",
                                   "P2PQuakeApi=http://127.0.0.1:8004/", "AlarmSeconds=45", "Latitude=35.68",
                                   "Longitude=139.77", "DMData=1", "Wolfx=0", "P2PQuake=1", "Drills=0", ""}));

    // A new window reads back the same settings and shows the key as typed.
    TSendMailForm &again = f.open();
    QVERIFY(again.FeedSettings() == applied);
    QCOMPARE(f.find<QLineEdit>("DMDataKeyBox")->text(), QStringLiteral("SECRET-api-key"));
    QVERIFY(f.find<QCheckBox>("P2PQuakeCheck")->isChecked());
}

void FeedPageTest::statusRowsFollowTheFile()
{
    // Removing any leftover file makes the page start with no status to read.
    const QString statusFile = QDir(runtime.path()).filePath(QStringLiteral("rumbla-feed.status.json"));
    QFile::remove(statusFile);
    FormFixture f(QStringLiteral("[Feed]\r\nWolfx=1\r\nP2PQuake=1\r\n"));
    TSendMailForm &form = f.open();
    showFeedPage(f);
    auto *list = f.find<QListWidget>("FeedStatusList");
    // With no status file each ticked source shows as not connected, in page order.
    QCOMPARE(rows(list), QStringList({"Wolfx: 未接続", "P2P地震情報: 未接続"}));

    // The feeder replaces the file whole, as tools/feed does.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    ReplaceFile(statusFile,
                QStringLiteral(R"({"version":1,"sources":{"wolfx":{"state":"connected","since":"%1T09:00:05.000",)"
                               R"("lastFrame":"%1T09:41:02.500","day":"%1","forwardedToday":2},)"
                               R"("p2pquake":{"state":"connecting"}}})")
                    .arg(today)
                    .toUtf8(),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QStringList connected = {"Wolfx: 接続済み (09:00:05 から)、最終受信 09:41:02、本日 2 件",
                                   "P2P地震情報: 接続中、本日 0 件"};
    // QTRY_COMPARE keeps the event loop running until the page picks up the replaced file.
    QTRY_COMPARE(rows(list), connected);

    // The feeder problem goes first, above the source rows.
    form.ShowFeederProblem(QStringLiteral("rumbla-feed が見つかりません"));
    QCOMPARE(rows(list), QStringList{"rumbla-feed が見つかりません"} + connected);
    // Unticking Wolfx drops its row at once while the problem row stays; an empty problem then
    // removes that row.
    Gui::click(f.find<QCheckBox>("WolfxCheck"));
    QCOMPARE(rows(list), QStringList({"rumbla-feed が見つかりません", "P2P地震情報: 接続中、本日 0 件"}));
    form.ShowFeederProblem(QString());
    QCOMPARE(rows(list), QStringList{"P2P地震情報: 接続中、本日 0 件"});

    QFile::remove(statusFile);
    // Once the file is gone the remaining ticked source falls back to not connected.
    QTRY_COMPARE(rows(list), QStringList{"P2P地震情報: 未接続"});
}

QTEST_MAIN(FeedPageTest)
#include "tst_feedpage.moc"
