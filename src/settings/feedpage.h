#pragma once
#include "settingsfile/settingsfile.h"

#include <QFileSystemWatcher>
#include <QWidget>
#include <memory>

namespace Ui { class TFeedPage; }

// The page "受信元": the user's place and the live sources the relay's feeder listens to,
// and how each ticked source stands. A value applies when its box is left or a choice is
// made; a coordinate that is no decimal degrees is named on the page and not applied.
class TFeedPage : public QWidget
{
    Q_OBJECT

public:
    explicit TFeedPage(QWidget *parent = nullptr);
    ~TFeedPage() override;

    // Shows and applies feed, the keys the page does not show included; emits nothing.
    void Load(const TFeedSettings &feed);
    const TFeedSettings &Settings() const { return FApplied; }

    // The feeder's status file, read while the page is shown and whenever its folder changes.
    void SetStatusFile(const QString &statusFile);
    // A row above the sources' rows that says why the feeder does not run; empty: none.
    void ShowFeederProblem(const QString &problem);

signals:
    // Settings() differ from before.
    void changed();
    // The user chose an area (its code); choosing none sends nothing.
    void areaChosen(const QString &code);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void Apply();
    void ShowStatus();

    std::unique_ptr<Ui::TFeedPage> ui;
    TFeedSettings FApplied;
    bool FLoading = false;
    QString FStatusFile;
    QString FProblem;
    QFileSystemWatcher FWatcher;
};
