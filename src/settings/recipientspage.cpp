/*
 * Keeps the recipient list as checkable items, one per address, with each item's check state as
 * the recipient's Checked flag. It also holds the send options and the test mail's subject and
 * body. Load appends the settings' addresses and Store rebuilds them from the rows in order, so
 * while the page lives the list is the copy that counts. The test-send and simulation buttons are
 * only passed on as signals; the owning window does the work and reports back through
 * SetTestSendEnabled and ShowTestSendStatus. The auto-start box follows the platform's entry, not
 * the settings file.
 */
#include "recipientspage.h"
#include "ui_recipientspage.h"
#include "common/guarded.h"
#include "platform/autostart.h"
#include "settings/listediting.h"
#include "settingsfile/settingsfile.h"
#include "settings/wholerows.h"
#include "common/loglabels.h"

TRecipientsPage::TRecipientsPage(QWidget *parent) : QWidget(parent), ui(new Ui::TRecipientsPage)
{
    ui->setupUi(this);
    // Three whole rows, measured with a check box, since every item here carries one.
    ShowWholeRows(ui->CheckListBox1, 3, true);
    connect(ui->Button1, &QPushButton::clicked, this,
            GuardedSlot(LogLabel::Button1Click, this, &TRecipientsPage::Button1Click));
    connect(ui->Button11, &QPushButton::clicked, this,
            GuardedSlot(LogLabel::Button11Click, this, &TRecipientsPage::Button11Click));
    // Passed on as signals; the page does nothing itself for these two buttons.
    connect(ui->Button9, &QPushButton::clicked, this, &TRecipientsPage::testSendClicked);
    connect(ui->Button16, &QPushButton::clicked, this, &TRecipientsPage::simulationClicked);
    connect(ui->AutoStartCheck, &QCheckBox::clicked, this,
            GuardedSlot(LogLabel::AutoStartCheckClick, this, &TRecipientsPage::AutoStartCheckClick));
}

TRecipientsPage::~TRecipientsPage() = default;

void TRecipientsPage::Load(const TSettings &settings)
{
    ui->CheckBox1->setChecked(settings.NotSendToSelf);
    ui->HideRecipientsCheck->setChecked(settings.HideRecipients);
    ui->CheckBox9->setChecked(settings.InfoToLog);
    // Appends to any rows already there, because the list is not cleared first.
    for (const TRecipient &recipient : settings.Addresses)
        appendRecipient(recipient);
}

void TRecipientsPage::Store(TSettings &settings) const
{
    settings.NotSendToSelf = NotSendToSelf();
    settings.HideRecipients = HideRecipients();
    settings.InfoToLog = InfoToLog();
    settings.Addresses = Recipients();
}

QList<TRecipient> TRecipientsPage::Recipients() const
{
    QList<TRecipient> recipients;
    for (int i = 0; i < ui->CheckListBox1->count(); ++i) {
        const QListWidgetItem *item = ui->CheckListBox1->item(i);
        // Rows keep their order and any duplicates; unchecked addresses are kept too, with Checked
        // false.
        recipients.append({item->text(), item->checkState() == Qt::Checked});
    }
    return recipients;
}

bool TRecipientsPage::NotSendToSelf() const
{
    return ui->CheckBox1->isChecked();
}

bool TRecipientsPage::HideRecipients() const
{
    return ui->HideRecipientsCheck->isChecked();
}

bool TRecipientsPage::InfoToLog() const
{
    return ui->CheckBox9->isChecked();
}

QString TRecipientsPage::TestSubject() const
{
    return ui->Edit2->text();
}

QString TRecipientsPage::TestBody() const
{
    // The edit box separates lines with LF, so "a\nb" becomes "a\r\nb".
    return ui->Memo2->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void TRecipientsPage::SetTestSendEnabled(bool enabled)
{
    ui->Button9->setEnabled(enabled);
}

void TRecipientsPage::ShowTestSendStatus(const QString &text)
{
    ui->TestSendStatusLabel->setText(text);
}

void TRecipientsPage::Button1Click()
{
    Guarded(LogLabel::Button1Click, [this] {
        // Blank or whitespace-only input adds nothing. A new address starts checked, and an
        // address already in the list can be added again.
        const QString address = ui->AddressToAddBox->text().trimmed();
        if (!address.isEmpty())
            appendRecipient({address, true});
        // Ready for the next address without reaching for the box.
        ui->AddressToAddBox->clear();
        ui->AddressToAddBox->setFocus();
    });
}

void TRecipientsPage::Button11Click()
{
    DeleteSelectedItem(ui->CheckListBox1);
}

void TRecipientsPage::AutoStartCheckClick(bool checked)
{
    // The box shows what SwitchAutoStart returns, not simply the click.
    ui->AutoStartCheck->setChecked(SwitchAutoStart(checked, LogLabel::AutoStartCheckClick));
}

// The tray menu switches the same entry: show what is on disk.
void TRecipientsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ui->AutoStartCheck->setChecked(AutoStartEnabled());
}

void TRecipientsPage::appendRecipient(const TRecipient &recipient)
{
    // Passing the list as the parent appends the item at the end and gives the list ownership of
    // it.
    auto *item = new QListWidgetItem(recipient.Address, ui->CheckListBox1);
    // The check flag is added to the defaults so that the user can toggle the box.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(recipient.Checked ? Qt::Checked : Qt::Unchecked);
}
