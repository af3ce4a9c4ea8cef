#pragma once
#include "companionprotocol.h"
#include "platform/companionlistener.h"

#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <memory>

class TPrompter;
class TSendMailForm;

// The start-up picture and, once it hides, the tray icon; the target of the
// companion's messages and the owner of the settings file in memory.
class TRumblaMainForm : public QWidget
{
    Q_OBJECT

public:
    explicit TRumblaMainForm(bool debugMode, QWidget *parent = nullptr);
    ~TRumblaMainForm() override;

    // The settings window is created after this one; messages reach it from then on.
    void SetSendMailForm(TSendMailForm *form);
    void SetPrompter(std::unique_ptr<TPrompter> prompter);

    // Starts taking the companion's messages; false (logged) when the socket is not ours.
    bool Listen();

    TCompanionProtocol &Protocol() { return FProtocol; }
    QSystemTrayIcon &TrayIcon() { return TrayIcon1; }

    // Asks the window to close as the tray menu's "終了" does.
    void N3Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();
    void ApplicationEvents1Minimize();
    void N1Click();
    void PopupCondition(quint32 wParam, quint32 lParam);

    bool TheFirst = true;
    bool FCloseByShakeye = true;
    TSendMailForm *SendMailForm = nullptr;
    std::unique_ptr<TPrompter> FPrompter;
    TCompanionProtocol FProtocol;
    CompanionListener FListener;

    QLabel Image1;
    QLabel Label1;
    QLabel Label2;
    QTimer Timer1;
    QMenu PopupMenu1;
    QSystemTrayIcon TrayIcon1;
};
