#include "rumblamainform.h"
#include "common/guarded.h"
#include "common/log.h"
#include "platform/autostart.h"
#include "settings/prompter.h"
#include "common/loglabels.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <QStyle>

namespace {

const QString Title = QStringLiteral("Rumbla");

} // namespace

TRumblaMainForm::TRumblaMainForm(bool debugMode, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      FPrompter(std::make_unique<TDialogPrompter>(nullptr)),
      Image1(this), Label1(QStringLiteral("Rumbla"), this), Label2(QStringLiteral("for Shakeye"), this)
{
    TrayIcon1.setToolTip(debugMode ? QStringLiteral("Rumbla(Debug)") : Title);
    Timer1.setInterval(3000);
    connect(&Timer1, &QTimer::timeout, this,
            GuardedSlot(LogLabel::MainApplicationEvents1Minimize, this, &TRumblaMainForm::ApplicationEvents1Minimize));
    Timer1.start();

    setWindowTitle(QStringLiteral("RumblaForShakeye"));
    setAutoFillBackground(true);
    QPalette silver = palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    silver.setColor(QPalette::WindowText, Qt::black);
    setPalette(silver);
    const QIcon logo(QStringLiteral(":/app/logo.svg"));
    setWindowIcon(logo);
    Image1.setPixmap(logo.pixmap(48, 48));
    // The name half as large again as the font, in bold.
    QFont bold = font();
    if (bold.pointSizeF() > 0)
        bold.setPointSizeF(bold.pointSizeF() * 1.5);
    else
        bold.setPixelSize(bold.pixelSize() * 3 / 2);
    bold.setBold(true);
    Label1.setFont(bold);
    // Laid out, so that both lines show whole at any font.
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    names->addStretch();
    names->addWidget(&Label1);
    names->addWidget(&Label2);
    names->addStretch();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(32);
    row->addWidget(&Image1, 0, Qt::AlignTop);
    row->addLayout(names);
    setFixedSize(QSize(184, 66).expandedTo(sizeHint()));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    TrayIcon1.setIcon(logo);
    PopupMenu1.addAction(QStringLiteral("設定"), this, &TRumblaMainForm::N1Click);
    QAction *autoStart = PopupMenu1.addAction(QStringLiteral("ログイン時に起動"));
    autoStart->setObjectName(QStringLiteral("AutoStartItem"));
    autoStart->setCheckable(true);
    connect(autoStart, &QAction::triggered, this, [autoStart](bool checked) {
        autoStart->setChecked(SwitchAutoStart(checked, LogLabel::MainAutoStartClick));
    });
    connect(&PopupMenu1, &QMenu::aboutToShow, this, [autoStart] { autoStart->setChecked(AutoStartEnabled()); });
    PopupMenu1.addSeparator();
    PopupMenu1.addAction(QStringLiteral("終了"), this, &TRumblaMainForm::N3Click);
    TrayIcon1.setContextMenu(&PopupMenu1);
    // A click on the icon always gives the menu, 終了 with it, also while the start-up
    // balloon shows; only a click on the balloon itself opens the settings window. Some
    // trays report a click on the icon as a click on the balloon too, just before they
    // report the icon's: the balloon's is taken only when no icon click follows it.
    connect(&TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        FBalloonClicked = false;
        if (reason == QSystemTrayIcon::Context || reason == QSystemTrayIcon::Trigger)
            PopupMenu1.popup(QCursor::pos());
    });
    connect(&TrayIcon1, &QSystemTrayIcon::messageClicked, this, [this] {
        FBalloonClicked = true;
        QMetaObject::invokeMethod(this, [this] {
            if (std::exchange(FBalloonClicked, false))
                Guarded(LogLabel::MainN1Click, [this] { N1Click(); });
        }, Qt::QueuedConnection);
    });
}

TRumblaMainForm::~TRumblaMainForm() = default;

void TRumblaMainForm::SetPrompter(std::unique_ptr<TPrompter> prompter)
{
    FPrompter = std::move(prompter);
}

void TRumblaMainForm::Start(StartView view)
{
    if (view == StartView::Nothing) {
        Timer1.stop();  // no picture to hide, nothing to move to the tray
        return;
    }
    FAtLogin = view == StartView::PictureAtLogin;
    show();
}

void TRumblaMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        Guarded(LogLabel::MainFormShow, [this] { FormShow(); });
}

void TRumblaMainForm::FormShow()
{
    AppendLogPage(QStringLiteral("Handle: ") + QString::number(winId()));
}

void TRumblaMainForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        Guarded(LogLabel::MainApplicationEvents1Minimize, [this] { ApplicationEvents1Minimize(); });
}

void TRumblaMainForm::ApplicationEvents1Minimize()
{
    Timer1.stop();
    hide();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray the program would be out of reach: keep the settings window up.
        if (TheFirst) {
            TheFirst = false;
            LogInfo(Title, QStringLiteral("No system tray on this desktop: showing the settings window instead"));
        }
        emit settingsRequested(FAtLogin);
        return;
    }
    TrayIcon1.show();
    if (TheFirst) {
        TheFirst = false;
        TrayIcon1.showMessage(Title, QStringLiteral("for Shakeye"), windowIcon(), 20000);
    }
}

void TRumblaMainForm::N1Click()
{
    emit settingsRequested(false);
}

void TRumblaMainForm::N3Click()
{
    FCloseByShakeye = false;
    close();
}

void TRumblaMainForm::CloseNow()
{
    FCloseByShakeye = true;
    close();
}

void TRumblaMainForm::closeEvent(QCloseEvent *event)
{
    event->ignore();
    Guarded(LogLabel::MainFormCloseQuery, [this, event] {
        if (!FormCloseQuery())
            return;
        event->accept();
        TrayIcon1.hide();  // no menu reaches a window that is about to go
        emit closeApproved();
    });
}

void TRumblaMainForm::ShowTrayState(bool warning, const QString &toolTip)
{
    TrayIcon1.setIcon(warning ? style()->standardIcon(QStyle::SP_MessageBoxWarning) : windowIcon());
    TrayIcon1.setToolTip(toolTip);
}

void TRumblaMainForm::ShowTrayMessage(const QString &text)
{
    TrayIcon1.showMessage(Title, text, QSystemTrayIcon::Warning, 20000);
}

bool TRumblaMainForm::FormCloseQuery()
{
    return FCloseByShakeye
           || FPrompter->Warning(QStringLiteral("Rumblaの終了はShakeyeが制御します。本当に終了しますか？"),
                                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::No;
}
