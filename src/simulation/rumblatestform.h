#pragma once
#include "common/records.h"
#include "simulation/dummyseries.h"
#include "simulation/testchannel.h"

#include <QDateTime>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace Ui { class TRumblaTestForm; }

// The send-test window: makes up an earthquake and releases its report lines one by one,
// at their planned times, through the main window's test section. Closing only hides it.
class TRumblaTestForm : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    // Gives the random source for a series made at the given moment.
    using RandomFactory = std::function<RandomSource(const QDateTime &now)>;

    explicit TRumblaTestForm(TTestChannel channel, QWidget *parent = nullptr);
    ~TRumblaTestForm() override;

    // Tests drive time and chance; the program uses the wall clock and a clock-seeded source.
    void SetClock(Clock clock);
    void SetRandomFactory(RandomFactory factory);

    // Shows the window; a hidden one opens beside anchor's frame, covering none of anchor's
    // inside (the settings window's tabs and pages) where the screen has room.
    void ShowBeside(const QWidget &anchor);

private:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void CheckBox2Click();
    void Timer1Timer();
    void MakeDummyData();
    void ClearDummyData();

    QDateTime OccureTime;
    QList<TDummyRec> DummyData;
    bool FStop = false;
    int DummyDataIndex = 0;

    std::unique_ptr<Ui::TRumblaTestForm> ui;
    QTimer Timer1;
    TTestChannel FChannel;
    Clock FClock;
    RandomFactory FRandomFactory;
};
