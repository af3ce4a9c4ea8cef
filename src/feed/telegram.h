#pragma once
#include <QString>
#include <QStringList>

#include <optional>

// JMA numbers warnings apart from forecast updates: a warning's Serial counts warnings.
enum class ReportFamily { Forecast, Warning };

// The title of a warning or a forecast telegram, for readers of forms without one.
QString EarlyWarningTitle(ReportFamily family);

// What the feeder reads of one early-warning telegram; every text already cleaned
// (CleanText). Empty texts stand for absent elements.
struct Telegram
{
    QString ControlTitle;
    QString Status;  // Control/Status: 通常, 訓練, 試験
    QString HeadTitle;
    QString ReportDateTime;
    QString EventID;
    QString InfoType;  // 発表, 訂正, 取消
    QString Serial;

    QString OriginTime;
    QString ArrivalTime;
    QString Condition;
    QString HypocenterName;
    QString HypocenterCode;
    QString Coordinate;  // first jmx_eb:Coordinate of the hypocentre area
    QString EpicenterRank;  // the rank attribute of Accuracy/Epicenter
    QString Magnitude;
    QString ForecastFrom;  // Intensity/Forecast/ForecastInt/From
    QStringList WarningAreas;  // Pref/Area codes whose Category/Kind/Code begins with "1"
    QString NextAdvisory;

    // Control/Title, or Head/Title when the control block has none.
    QString title() const;
    bool isEarlyWarning() const;
    bool isWarning() const;
    bool isCancel() const;
    bool isAssumed() const;
    bool isFinal() const;
    // The family the Serial counts in.
    ReportFamily family() const;

    // Set by the JSON readers, which have no XML title or NextAdvisory to go by.
    std::optional<ReportFamily> Family;
    bool Final = false;
};
