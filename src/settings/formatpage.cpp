/*
 * Loads the mail format controls from TSettings and reads them back into a TMailFormat. It also
 * wires the buttons that build the subject list (ListBox2, from the palette ListBox1) and the body
 * list (ListBox3, from the palette ListBox4). Store goes through MailFormat, so what is stored and
 * what is composed come from one reading of the controls. The buttons add, remove and reorder
 * items through the listediting helpers, each run inside Guarded under its own log label.
 * GoogleMapsURL has no control and passes from Load to Store unchanged.
 */
#include "formatpage.h"
#include "ui_formatpage.h"
#include "common/guarded.h"
#include "settings/listediting.h"
#include "settingsfile/settingsfile.h"
#include "settings/wholerows.h"
#include "common/loglabels.h"

namespace {

QStringList itemTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

} // namespace

TFormatPage::TFormatPage(QWidget *parent) : QWidget(parent), ui(new Ui::TFormatPage)
{
    ui->setupUi(this);
    const auto onClick = [this](QPushButton *button, void (TFormatPage::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                GuardedSlot(LogLabel::SendMailFormPrefix + button->objectName() + QStringLiteral("Click"),
                            this, handler));
    };
    onClick(ui->Button2, &TFormatPage::Button2Click);
    onClick(ui->Button3, &TFormatPage::Button3Click);
    onClick(ui->Button4, &TFormatPage::Button4Click);
    onClick(ui->Button5, &TFormatPage::Button5Click);
    onClick(ui->Button6, &TFormatPage::Button6Click);
    onClick(ui->Button7, &TFormatPage::Button7Click);
    onClick(ui->Button8, &TFormatPage::Button8Click);
    onClick(ui->Button10, &TFormatPage::Button10Click);
    // Each list is sized to show four whole rows.
    for (QListWidget *list : {ui->ListBox1, ui->ListBox2, ui->ListBox3, ui->ListBox4})
        ShowWholeRows(list, 4);
    FitHalfStepBox(ui->Edit1);
    ui->UpDown1->setBuddy(ui->Edit1);
    connect(ui->UpDown1, &TUpDown::changingEx, this,
            GuardedSlot(LogLabel::UpDown1ChangingEx, this, &TFormatPage::UpDown1ChangingEx));
}

TFormatPage::~TFormatPage() = default;

void TFormatPage::Load(const TSettings &settings)
{
    if (settings.SendEach)
        ui->RadioButton1->setChecked(true);
    else
        ui->RadioButton2->setChecked(true);
    ui->SubjectTitleBox->setText(settings.SubjectTitle);
    ui->SubjectTitle2Box->setText(settings.SubjectTitle2);
    ui->UpDown1->setPosition(settings.Shindo);
    // The box text is set along with the up-down position, but MailFormat reads the shindo from
    // the position, not from this text.
    ui->Edit1->setText(HalfStepText(settings.Shindo));
    ui->ListBox2->clear();
    ui->ListBox2->addItems(settings.Subject);
    ui->ListBox3->clear();
    ui->ListBox3->addItems(settings.Body);
    ui->CheckBox12->setChecked(settings.MapURL);
    GoogleMapsURL = settings.GoogleMapsURL;
}

void TFormatPage::Store(TSettings &settings) const
{
    const TMailFormat format = MailFormat();
    settings.SendEach = SendEachSelected();
    settings.SubjectTitle = format.SubjectTitle;
    settings.SubjectTitle2 = format.SubjectTitle2;
    settings.Shindo = format.Shindo;
    settings.Subject = format.Subject;
    settings.Body = format.Body;
    settings.MapURL = format.MapURL;
    settings.GoogleMapsURL = format.GoogleMapsURL;
}

TMailFormat TFormatPage::MailFormat() const
{
    TMailFormat format;
    format.Subject = itemTexts(ui->ListBox2);
    format.Body = itemTexts(ui->ListBox3);
    format.SubjectTitle = ui->SubjectTitleBox->text();
    format.SubjectTitle2 = ui->SubjectTitle2Box->text();
    // Taken from the up-down's position; text typed into Edit1 does not reach the format.
    format.Shindo = ui->UpDown1->position();
    format.MapURL = ui->CheckBox12->isChecked();
    format.GoogleMapsURL = GoogleMapsURL;
    return format;
}

bool TFormatPage::SendEachSelected() const
{
    return ui->RadioButton1->isChecked();
}

void TFormatPage::Button2Click()
{
    // AddSelectedItem raises Failure when nothing is selected in ListBox1; that happens inside
    // Guarded under this label.
    Guarded(LogLabel::Button2Click, [this] { AddSelectedItem(ui->ListBox1, ui->ListBox2); });
}

void TFormatPage::Button3Click()
{
    Guarded(LogLabel::Button3Click, [this] { RemoveSelectedItem(ui->ListBox2); });
}

void TFormatPage::Button4Click()
{
    Guarded(LogLabel::Button4Click, [this] { MoveSelectedItemUp(ui->ListBox2); });
}

void TFormatPage::Button5Click()
{
    Guarded(LogLabel::Button5Click, [this] { MoveSelectedItemDown(ui->ListBox2); });
}

void TFormatPage::Button6Click()
{
    Guarded(LogLabel::Button6Click, [this] { RemoveSelectedItem(ui->ListBox3); });
}

void TFormatPage::Button7Click()
{
    Guarded(LogLabel::Button7Click, [this] { AddSelectedItem(ui->ListBox4, ui->ListBox3); });
}

void TFormatPage::Button8Click()
{
    // The body list's buttons mirror the subject list's: Button8 moves down and Button10 moves up.
    Guarded(LogLabel::Button8Click, [this] { MoveSelectedItemDown(ui->ListBox3); });
}

void TFormatPage::Button10Click()
{
    Guarded(LogLabel::Button10Click, [this] { MoveSelectedItemUp(ui->ListBox3); });
}

void TFormatPage::UpDown1ChangingEx(int newPosition)
{
    // Only positions 1 through 14 update the text; any other position leaves Edit1 as it was.
    if (newPosition >= 1 && newPosition <= 14)
        ui->Edit1->setText(HalfStepText(newPosition));
}
