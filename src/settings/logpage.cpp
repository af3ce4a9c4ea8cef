/*
 * Shows the program's log lines in a plain-text box that keeps at most a fixed number of lines,
 * and lets one button clear it.
 */
#include "logpage.h"
#include "common/guarded.h"
#include "ui_logpage.h"
#include "common/loglabels.h"

TLogPage::TLogPage(QWidget *parent) : QWidget(parent), ui(new Ui::TLogPage)
{
    ui->setupUi(this);
    // A flood of lines must not grow the page without end.
    ui->Memo1->setMaximumBlockCount(5000);
    connect(ui->Button14, &QPushButton::clicked, this,
            GuardedSlot(LogLabel::Button14Click, this, &TLogPage::Button14Click));
}

TLogPage::~TLogPage() = default;

void TLogPage::Append(const QString &line)
{
    // The copy is needed because replace works in place on a QString; each CR LF becomes the LF
    // the text box breaks lines at.
    ui->Memo1->appendPlainText(QString(line).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TLogPage::Button14Click()
{
    ui->Memo1->clear();
}
