/*
 * Runs the send-test window. Button1 makes a fresh test section and a made-up series, and a
 * one-second timer then releases each line once the clock reaches its planned time. A released
 * line is appended to the memo, pushed to the test section, and the test pass is posted after it.
 * The clock and the random source can be replaced so tests drive both; by default a series is
 * seeded from its occurrence time in milliseconds. Button2 stops the run at the next tick, Button3
 * clears the memo, and CheckBox2 switches sending to the log page.
 */
#include "rumblatestform.h"
#include "common/guarded.h"
#include "ui_rumblatestform.h"
#include "simulation/besideplacement.h"
#include "common/loglabels.h"

#include <QScreen>
#include <QTabBar>

namespace {

// Where anchor's tab bar is on the screen; empty without one.
QRect TabsOnScreen(const QWidget &anchor)
{
    // findChild searches all descendants and the first tab bar it returns is the one used; its
    // rectangle is mapped to global coordinates so it compares with frame geometry.
    const QTabBar *tabs = anchor.findChild<QTabBar *>();
    return tabs ? QRect(tabs->mapToGlobal(QPoint(0, 0)), tabs->size()) : QRect();
}

} // namespace

TRumblaTestForm::TRumblaTestForm(TTestChannel channel, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(new Ui::TRumblaTestForm),
      Timer1(this),
      FChannel(std::move(channel)),
      FClock([] { return QDateTime::currentDateTime(); }),
      FRandomFactory([](const QDateTime &now) { return SeededRandom(quint32(now.toMSecsSinceEpoch())); })
{
    ui->setupUi(this);
    // Sized by the font: the buttons' row whole, and six lines of reports below it.
    ui->Memo1->setMinimumHeight(6 * ui->Memo1->fontMetrics().lineSpacing() + 2 * ui->Memo1->frameWidth());
    // 445 by 152 is the starting size, grown where the layout, with the memo's font-based height,
    // needs more.
    resize(QSize(445, 152).expandedTo(minimumSizeHint()));
    // The main window sits at the centre of the desktop, and so does this one.
    if (const QScreen *shown = screen())
        move(shown->availableGeometry().center() - rect().center());

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this,
            GuardedSlot(LogLabel::TestTimer1Timer, this, &TRumblaTestForm::Timer1Timer));
    connect(ui->Button1, &QPushButton::clicked, this,
            GuardedSlot(LogLabel::TestButton1Click, this, &TRumblaTestForm::Button1Click));
    connect(ui->Button2, &QPushButton::clicked, this,
            GuardedSlot(LogLabel::TestButton2Click, this, &TRumblaTestForm::Button2Click));
    connect(ui->Button3, &QPushButton::clicked, this,
            GuardedSlot(LogLabel::TestButton3Click, this, &TRumblaTestForm::Button3Click));
    connect(ui->CheckBox2, &QCheckBox::toggled, this,
            GuardedSlot(LogLabel::TestCheckBox2Click, this, &TRumblaTestForm::CheckBox2Click));
}

TRumblaTestForm::~TRumblaTestForm() = default;

void TRumblaTestForm::SetClock(Clock clock)
{
    FClock = std::move(clock);
}

void TRumblaTestForm::SetRandomFactory(RandomFactory factory)
{
    FRandomFactory = std::move(factory);
}

void TRumblaTestForm::ShowBeside(const QWidget &anchor)
{
    if (!isVisible()) {
        // A window never shown has no frame yet: it gets the anchor's decorations.
        const QSize frame = size() + anchor.frameGeometry().size() - anchor.size();
        // Without a screen for the anchor the window opens where it already is; the anchor's frame
        // is what it goes beside, and the anchor's inside is what it keeps clear.
        if (const QScreen *shown = anchor.screen())
            move(PlaceBeside(anchor.frameGeometry(), anchor.geometry(), TabsOnScreen(anchor), frame,
                             shown->availableGeometry()));
    }
    // A window already visible keeps its place; raise and activateWindow still bring it to the
    // front.
    show();
    raise();
    activateWindow();
}

void TRumblaTestForm::Button1Click()
{
    // Pressing again mid-run replaces the series and starts again from its first line in an
    // emptied test section.
    FStop = false;
    FChannel.CreateTestMMT();
    MakeDummyData();
    DummyDataIndex = 0;
    Timer1.start();
    FChannel.ClearAlreadySent();
}

void TRumblaTestForm::Button2Click()
{
    FStop = true;
}

void TRumblaTestForm::Button3Click()
{
    ui->Memo1->clear();
}

void TRumblaTestForm::CheckBox2Click()
{
    FChannel.SetLogInsteadOfSend(ui->CheckBox2->isChecked());
}

void TRumblaTestForm::MakeDummyData()
{
    ClearDummyData();
    FStop = false;
    // The random source is made from the same moment as OccureTime, so under the default factory
    // the seed and the series' times agree.
    OccureTime = FClock();
    const TDummySeries series = MakeDummySeries(OccureTime, ui->CheckBox1->isChecked(), FRandomFactory(OccureTime));
    ui->Memo1->clear();
    ui->Memo1->appendPlainText(series.Scenario);
    DummyData = series.Records;
}

void TRumblaTestForm::ClearDummyData()
{
    DummyData.clear();
}

void TRumblaTestForm::Timer1Timer()
{
    // Stopped at once and restarted only while lines remain, so the next tick comes a full
    // interval after this one's work; a stop request or a used-up list drops the series.
    Timer1.stop();
    if (FStop || DummyDataIndex >= DummyData.size()) {
        ClearDummyData();
        return;
    }
    const TDummyRec rec = DummyData.at(DummyDataIndex);
    // A line goes out once the clock has reached its time. At most one line goes per tick, so two
    // lines sharing a time go a second apart.
    if (FClock() < rec.ReceiveTime) {
        Timer1.start();
        return;
    }
    ui->Memo1->appendPlainText(rec.Data);
    FChannel.TestPushToMMF(rec.Data);
    // Posted, not called: the intake runs after this tick, as it does for the companion.
    QMetaObject::invokeMethod(this, FChannel.TestSend, Qt::QueuedConnection);
    ++DummyDataIndex;
    // After the last line the series is dropped and the timer stays stopped until Button1 is
    // pressed again.
    if (DummyDataIndex < DummyData.size())
        Timer1.start();
    else
        ClearDummyData();
}
