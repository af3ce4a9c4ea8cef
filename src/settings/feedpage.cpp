#include "feedpage.h"
#include "ui_feedpage.h"
#include "common/areacode.h"
#include "common/guarded.h"
#include "common/loglabels.h"
#include "settings/feedplace.h"
#include "settings/feedstatus.h"
#include "settings/wholerows.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopedValueRollback>

namespace {

// The status list has a row for each source and one for the feeder's problem.
constexpr int StatusRows = 4;

// A row as wide as a busy source's, so that the usual rows show whole at any font.
void fitStatusRows(QListWidget *list)
{
    list->addItem(QStringLiteral("P2P地震情報: 接続済み (00:00:00 から)、最終受信 00:00:00、本日 00 件"));
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth());
    list->clear();
}

// The box's value when it is one; else the applied value stays and the problem is named,
// the first one only.
QString takeDegrees(const QLineEdit *box, int limit, const QString &name, const QString &applied, QString &problem)
{
    const QString text = box->text().trimmed();
    if (ValidDegrees(text, limit))
        return text;
    if (problem.isEmpty())
        problem = QStringLiteral("%1は -%2〜%2 の数 (例 %3) で入力してください")
                      .arg(name)
                      .arg(limit)
                      .arg(box->placeholderText());
    return applied;
}

} // namespace

TFeedPage::TFeedPage(QWidget *parent) : QWidget(parent), ui(new Ui::TFeedPage)
{
    ui->setupUi(this);
    ui->AreaBox->addItem(QString(), QString());
    for (const TAreaCodeRec &area : AreaCodeTable())
        ui->AreaBox->addItem(area.Name, area.AreaCode);
    ui->FeedErrorLabel->setMinimumHeight(ui->FeedErrorLabel->fontMetrics().height());
    ShowWholeRows(ui->FeedStatusList, StatusRows);
    fitStatusRows(ui->FeedStatusList);

    const auto apply = [this] { Guarded(LogLabel::FeedApply, [this] { Apply(); }); };
    for (QLineEdit *box : {ui->LatitudeBox, ui->LongitudeBox, ui->DMDataKeyBox})
        connect(box, &QLineEdit::editingFinished, this, apply);
    for (QCheckBox *check : {ui->DMDataCheck, ui->WolfxCheck, ui->P2PQuakeCheck, ui->DrillsCheck})
        connect(check, &QCheckBox::toggled, this, apply);
    connect(ui->AreaBox, &QComboBox::currentIndexChanged, this, apply);
    connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this,
            [this] { Guarded(LogLabel::FeedStatus, [this] { ShowStatus(); }); });
}

TFeedPage::~TFeedPage() = default;

void TFeedPage::Load(const TFeedSettings &feed)
{
    {
        const QScopedValueRollback loading(FLoading, true);
        ui->LatitudeBox->setText(feed.Latitude);
        ui->LongitudeBox->setText(feed.Longitude);
        // An area the table lacks shows by its code, so that nothing changes it unseen.
        if (ui->AreaBox->findData(feed.Area) < 0)
            ui->AreaBox->addItem(feed.Area, feed.Area);
        ui->AreaBox->setCurrentIndex(ui->AreaBox->findData(feed.Area));
        ui->DMDataCheck->setChecked(feed.DMData);
        ui->DMDataKeyBox->setText(feed.DMDataKey);
        ui->WolfxCheck->setChecked(feed.Wolfx);
        ui->P2PQuakeCheck->setChecked(feed.P2PQuake);
        ui->DrillsCheck->setChecked(feed.Drills);
        ui->FeedErrorLabel->clear();
    }
    FApplied = feed;
    ShowStatus();
}

void TFeedPage::SetStatusFile(const QString &statusFile)
{
    FStatusFile = statusFile;
}

void TFeedPage::ShowFeederProblem(const QString &problem)
{
    FProblem = problem;
    ShowStatus();
}

void TFeedPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Watched only while shown: the relay in the tray wakes for no feeder's write.
    if (!FStatusFile.isEmpty())
        FWatcher.addPath(QFileInfo(FStatusFile).absolutePath());
    Guarded(LogLabel::FeedStatus, [this] { ShowStatus(); });
}

void TFeedPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!FWatcher.directories().isEmpty())
        FWatcher.removePaths(FWatcher.directories());
}

void TFeedPage::Apply()
{
    if (FLoading)
        return;
    TFeedSettings next = FApplied;
    QString problem;
    next.Latitude = takeDegrees(ui->LatitudeBox, 90, QStringLiteral("緯度"), FApplied.Latitude, problem);
    next.Longitude = takeDegrees(ui->LongitudeBox, 180, QStringLiteral("経度"), FApplied.Longitude, problem);
    ui->FeedErrorLabel->setText(problem);
    next.Area = ui->AreaBox->currentData().toString();
    next.DMData = ui->DMDataCheck->isChecked();
    next.DMDataKey = ui->DMDataKeyBox->text().trimmed();
    next.Wolfx = ui->WolfxCheck->isChecked();
    next.P2PQuake = ui->P2PQuakeCheck->isChecked();
    next.Drills = ui->DrillsCheck->isChecked();
    if (next == FApplied)
        return;
    const bool newArea = next.Area != FApplied.Area;
    FApplied = next;
    ShowStatus();
    if (newArea && !next.Area.isEmpty())
        emit areaChosen(next.Area);
    emit changed();
}

void TFeedPage::ShowStatus()
{
    // Read only where it is seen; showing the page reads it afresh.
    if (!isVisible())
        return;
    QStringList rows = FeedStatusRows(FStatusFile, FApplied, QDateTime::currentDateTime());
    if (!FProblem.isEmpty())
        rows.prepend(FProblem);
    QListWidget *list = ui->FeedStatusList;
    list->clear();
    for (const QString &row : rows) {
        auto *item = new QListWidgetItem(row, list);
        item->setToolTip(row);  // a long reason may be cut off
    }
}
