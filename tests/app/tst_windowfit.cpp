// Every text of every window shows whole, at the default font and at a large one.
#include "app/rumblamainform.h"
#include "app/rumblaprogram.h"
#include "common/filewrite.h"
#include "guidriver.h"
#include "savedglobals.h"
#include "settings/feedstatus.h"
#include "settings/sendmailform.h"
#include "settingsfile/settingsfile.h"
#include "simulation/rumblatestform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// The room a widget's text needs: the text itself, plus the check mark before it or the
// button's margins around it; empty for a widget without text.
QSize textNeeds(const QWidget *widget)
{
    // Labels use their own sizeHint. Read-only line edits and the edit inside a combo box are
    // measured from their text plus margins and 8 px of slack. Buttons are measured from their
    // text plus the check mark or the button margin. Icon-only tool buttons and every other widget
    // give an invalid QSize, which clipped skips.
    const QFontMetrics metrics = widget->fontMetrics();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text().isEmpty() ? QSize() : label->sizeHint();
    // A display box, and the box of an editable list, show their whole value.
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget);
        edit && (edit->isReadOnly() || qobject_cast<const QComboBox *>(edit->parentWidget()))) {
        const QMargins margins = edit->textMargins() + edit->contentsMargins();
        // Example: 40 px of text, with 2 px text margins and 1 px contents margins on each side,
        // needs 40 + 3 + 3 + 8 = 54 px.
        return QSize(metrics.horizontalAdvance(edit->text()) + margins.left() + margins.right() + 8,
                     metrics.height());
    }
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    if (!button || button->text().isEmpty())
        return QSize();
    if (const auto *tool = qobject_cast<const QToolButton *>(widget); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return QSize();
    // TextShowMnemonic measures an ampersand mnemonic as the underline it draws, not as a
    // character.
    const QSize text = metrics.size(Qt::TextShowMnemonic, button->text());
    const QStyle *style = widget->style();
    if (widget->inherits("QCheckBox") || widget->inherits("QRadioButton")) {
        // The mark is the indicator width plus the spacing between indicator and label, as the
        // current style reports them.
        const int mark = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget)
                         + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, widget);
        return QSize(mark + text.width(), text.height());
    }
    // Other buttons add one PM_ButtonMargin to the text width; the height is the text height
    // alone.
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget);
    return QSize(text.width() + margin, text.height());
}

// The tabs whose title does not show whole, or that lie beyond the tab bar's end.
QStringList clippedTabs(const QTabWidget &pages)
{
    QStringList found;
    const QTabBar *bar = pages.tabBar();
    // A tab is reported when its rectangle is narrower than its title, or when it reaches past the
    // bar: in a 300 px bar, a 60 px tab at x 250 ends at 309 and is reported.
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        const int text = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
        if (tab.width() < text || tab.right() >= bar->width())
            found << QStringLiteral("tab %1: %2 px at %3 for %4 px of text in a bar of %5")
                         .arg(bar->tabText(i)).arg(tab.width()).arg(tab.x()).arg(text).arg(bar->width());
    }
    return found;
}

// Every live source ticked, each connected for hours with reports today, and the feeder's problem.
void fillFeedStatus(TSettings &settings)
{
    // The chained assignment ticks all three sources. One template, filled with today's ISO date,
    // then describes each source as connected since midnight, with a last frame just before the
    // next midnight and 99 reports forwarded.
    settings.Feed.DMData = settings.Feed.Wolfx = settings.Feed.P2PQuake = true;
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString busy = QStringLiteral(R"({"state":"connected","since":"%1T00:00:00.000",)"
                                        R"("lastFrame":"%1T23:59:59.000","day":"%1","forwardedToday":99})").arg(today);
    // The status file is written readable and writable by its owner only.
    ReplaceFile(FeedStatusFile(),
                QStringLiteral(R"({"version":1,"sources":{"dmdata":%1,"wolfx":%1,"p2pquake":%1}})").arg(busy).toUtf8(),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// What of window's shown widgets does not fit: "name: why".
QStringList clipped(const QWidget &window)
{
    QStringList found;
    // Checks every descendant visible to the window; isVisibleTo skips pages that are not current.
    // Each is checked for lying outside the window, a font smaller than the application's, text
    // larger than the widget, and list rows that are too wide or that do not fill the viewport in
    // whole rows.
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&window))
            continue;
        // An unnamed part goes by its owner's name, like the box of an editable list.
        QString name = widget->objectName();
        if (name.isEmpty() && widget->parentWidget())
            name = widget->parentWidget()->objectName();
        if (name.isEmpty())
            name = QString::fromLatin1(widget->metaObject()->className());
        const QRect inWindow(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        // mapTo gives the rectangle in window coordinates, so nested widgets are compared against
        // the window itself.
        if (!window.rect().contains(inWindow))
            found << QStringLiteral("%1: at %2,%3 %4x%5, outside the window's %6x%7")
                         .arg(name).arg(inWindow.x()).arg(inWindow.y()).arg(inWindow.width())
                         .arg(inWindow.height()).arg(window.width()).arg(window.height());
        const QSize need = textNeeds(widget);
        // Texts follow the font the user chose; none is smaller.
        const int chosen = QFontInfo(QApplication::font()).pixelSize();
        if (need.isValid() && QFontInfo(widget->font()).pixelSize() < chosen)
            found << QStringLiteral("%1: %2 px text under a %3 px font")
                         .arg(name).arg(QFontInfo(widget->font()).pixelSize()).arg(chosen);
        if (need.isValid()) {
            if (need.width() > widget->width() || need.height() > widget->height())
                found << QStringLiteral("%1: needs %2x%3, has %4x%5")
                             .arg(name).arg(need.width()).arg(need.height()).arg(widget->width()).arg(widget->height());
        }
        if (const auto *list = qobject_cast<const QListWidget *>(widget)) {
            const int viewport = list->viewport()->width();
            // sizeHintForColumn(0) is the width the widest row needs; anything wider than the
            // viewport is cut.
            if (list->count() > 0 && list->sizeHintForColumn(0) > viewport)
                found << QStringLiteral("%1: rows need %2, viewport %3").arg(name).arg(list->sizeHintForColumn(0)).arg(viewport);
            const int row = list->sizeHintForRow(0);
            // A viewport height that is not a multiple of the row height shows part of a row: 100
            // px for rows of 18 leaves 10 px.
            if (list->count() > 0 && list->viewport()->height() % row != 0)
                found << QStringLiteral("%1: %2 px for rows of %3").arg(name).arg(list->viewport()->height()).arg(row);
        }
    }
    return found;
}

} // namespace

class WindowFitTest : public QObject
{
    Q_OBJECT

    const QFont defaultFont = QApplication::font();

private slots:
    void cleanup() { QApplication::setFont(defaultFont); }

    void textsShowWhole_data()
    {
        QTest::addColumn<int>("pointSize");
        QTest::newRow("default font") << 0;
        QTest::newRow("15 pt") << 15;
    }
    void textsShowWhole()
    {
        QFETCH(int, pointSize);
        // Zero keeps the default font; 15 pt is set before the program builds its windows.
        if (pointSize > 0) {
            QFont large = defaultFont;
            large.setPointSize(pointSize);
            QApplication::setFont(large);
        }
        SavedGlobals saved;
        QTemporaryDir dir;
        ExeDir = dir.path();
        TSettings filled;
        // Two addresses, one ticked, plus the first-start subject and body, so the lists and edits
        // hold text to measure.
        filled.Addresses = {{QStringLiteral("family@example.jp"), true}, {QStringLiteral("mobile@example.jp"), false}};
        filled.Subject = FirstStartSubject;
        filled.Body = FirstStartBody;
        fillFeedStatus(filled);
        // Written into the fresh ExeDir before the program is built, so it starts with these
        // settings.
        SaveSettingsFile(dir.filePath(QStringLiteral("Rumbla.ini")), filled);
        TRumblaProgram program(false);
        program.Start();
        QStringList failures;
        failures += clipped(program.MainForm());

        TSendMailForm &settings = program.SendMailForm();
        settings.ShowFeederProblem(QStringLiteral("rumbla-feed が見つかりません"));
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        // Every page, however many there are.
        auto *pages = Gui::find<QTabWidget>(settings, "PageControl1");
        failures += clippedTabs(*pages);
        // Each page is made current and events are processed, so its layout settles before it is
        // measured.
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QCoreApplication::processEvents();
            failures += clipped(settings);
        }
        // Three sources plus the feeder's problem give four rows.
        QCOMPARE(Gui::find<QListWidget>(settings, "FeedStatusList")->count(), 4);
        // The port box holds the highest port.
        Gui::choosePage(settings, "AccountPage");
        auto *port = Gui::find<QComboBox>(settings, "SendMailPortBox");
        // The blocker keeps the combo box from emitting signals from here to the end of the test,
        // while its text is set to the widest port.
        const QSignalBlocker quiet(port);
        port->setEditText(QStringLiteral("65535"));
        failures += clipped(settings);
        // The status file is removed once the settings pages have been measured.
        QFile::remove(FeedStatusFile());

        TRumblaTestForm &simulation = program.TestForm();
        simulation.show();
        QVERIFY(QTest::qWaitForWindowExposed(&simulation));
        failures += clipped(simulation);
        // Failures from every window are reported together, one per line.
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(WindowFitTest)
#include "tst_windowfit.moc"
