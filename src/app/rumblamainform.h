#pragma once
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <memory>

class TPrompter;

// How the program shows itself at start.
enum class StartView
{
    Picture,         // the start-up picture, then the tray icon (without a tray, the settings window)
    PictureAtLogin,  // the same, but without a tray the settings window opens minimised
    Nothing,         // headless: neither picture nor tray icon
};

// The start-up picture and, once it hides, the tray icon.
class TRumblaMainForm : public QWidget
{
    Q_OBJECT

public:
    explicit TRumblaMainForm(bool debugMode, QWidget *parent = nullptr);
    ~TRumblaMainForm() override;

    void SetPrompter(std::unique_ptr<TPrompter> prompter);
    void Start(StartView view);

    QSystemTrayIcon &TrayIcon() { return TrayIcon1; }

    // Asks the window to close as the tray menu's "終了" does.
    void N3Click();
    // Closes without asking, as the companion's close message does.
    void CloseNow();
    // The tray icon in its warning state or not, and its tooltip.
    void ShowTrayState(bool warning, const QString &toolTip);
    void ShowTrayMessage(const QString &text);

signals:
    // The settings window is wanted: the tray menu, the balloon, or no tray at all (then
    // minimised after a start at login).
    void settingsRequested(bool minimized);
    // The close went ahead: the program is to end.
    void closeApproved();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void FormShow();
    bool FormCloseQuery();
    void ApplicationEvents1Minimize();
    void N1Click();

    bool TheFirst = true;
    bool FCloseByShakeye = true;
    bool FAtLogin = false;
    bool FBalloonClicked = false;  // the balloon was clicked and no click on the icon came with it
    std::unique_ptr<TPrompter> FPrompter;

    QLabel Image1;
    QLabel Label1;
    QLabel Label2;
    QTimer Timer1;
    QMenu PopupMenu1;
    QSystemTrayIcon TrayIcon1;
};
