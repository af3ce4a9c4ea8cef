#include "conditionspage.h"
#include "ui_conditionspage.h"
#include "settings/settingsfile.h"

namespace {

// A radio button's click handler runs when it becomes selected, by the user or by program.
void onSelected(QRadioButton *button, TConditionsPage *page, void (TConditionsPage::*handler)())
{
    QObject::connect(button, &QRadioButton::toggled, page, [page, handler](bool checked) {
        if (checked)
            (page->*handler)();
    });
}

} // namespace

TConditionsPage::TConditionsPage(QWidget *parent) : QWidget(parent), ui(new Ui::TConditionsPage)
{
    ui->setupUi(this);
    onSelected(ui->RadioButton3, this, &TConditionsPage::RadioButton3Click);
    onSelected(ui->RadioButton4, this, &TConditionsPage::RadioButton4Click);
    onSelected(ui->RadioButton5, this, &TConditionsPage::RadioButton5Click);
    onSelected(ui->RadioButton6, this, &TConditionsPage::RadioButton6Click);
    connect(ui->CheckBox13, &QCheckBox::toggled, this, &TConditionsPage::CheckBox13Click);
    connect(ui->CheckBox14, &QCheckBox::toggled, this, &TConditionsPage::CheckBox14Click);
    connect(ui->UpDown2, &TUpDown::changingEx, this, &TConditionsPage::UpDown2ChangingEx);
    connect(ui->UpDown3, &TUpDown::changingEx, this, &TConditionsPage::UpDown3ChangingEx);
}

TConditionsPage::~TConditionsPage() = default;

void TConditionsPage::Load(const TSettings &settings)
{
    SelfKeiho = ShakeyeKeiho = settings.SendOnlyOnKeiho;
    SelfMag = ShakeyeMag = settings.ConMagValue;
    SelfShindo = ShakeyeShindo = settings.ConShindoValue;
    SelfMagEnabled = ShakeyeMagEnabled = settings.MagEnabled;
    SelfShindoEnabled = ShakeyeShindoEnabled = settings.ShindoEnabled;

    if (settings.UseShakeyeCondition)
        ui->RadioButton3->setChecked(true);
    else
        ui->RadioButton4->setChecked(true);
    if (UseShakeyeCondition())
        SetShakeyePopupCondition();
    else
        SetSelfCondition();
}

void TConditionsPage::Store(TSettings &settings) const
{
    settings.SendOnlyOnKeiho = SelfKeiho;
    settings.ConMagValue = SelfMag;
    settings.ConShindoValue = SelfShindo;
    settings.MagEnabled = SelfMagEnabled;
    settings.ShindoEnabled = SelfShindoEnabled;
    settings.UseShakeyeCondition = UseShakeyeCondition();
}

TConditionView TConditionsPage::ConditionView() const
{
    TConditionView view;
    view.KeihoOnly = ui->RadioButton5->isChecked();
    view.MagEnabled = ui->CheckBox13->isChecked();
    view.Mag = ui->UpDown2->position();
    view.ShindoEnabled = ui->CheckBox14->isChecked();
    view.Shindo = ui->UpDown3->position();
    return view;
}

bool TConditionsPage::UseShakeyeCondition() const
{
    return ui->RadioButton3->isChecked();
}

void TConditionsPage::SetShakeyePopupCondition()
{
    showConditions(ShakeyeKeiho, ShakeyeMag, ShakeyeShindo, ShakeyeMagEnabled, ShakeyeShindoEnabled);
    ui->GroupBox9->setEnabled(false);
}

void TConditionsPage::SetSelfCondition()
{
    showConditions(SelfKeiho, SelfMag, SelfShindo, SelfMagEnabled, SelfShindoEnabled);
    ui->GroupBox9->setEnabled(true);
}

// Takes the values first: the handlers that run meanwhile may store into the own set.
void TConditionsPage::showConditions(bool keiho, int mag, int shindo, bool magEnabled, bool shindoEnabled)
{
    if (keiho)
        ui->RadioButton5->setChecked(true);
    else
        ui->RadioButton6->setChecked(true);
    ui->UpDown2->setPosition(mag);
    ui->Edit4->setText(HalfStepText(mag));
    ui->UpDown3->setPosition(shindo);
    ui->Edit3->setText(HalfStepText(shindo));
    ui->CheckBox13->setChecked(magEnabled);
    ui->CheckBox14->setChecked(shindoEnabled);
}

void TConditionsPage::PopupCondition(quint32 wParam, quint32 lParam)
{
    ShakeyeKeiho = ShakeyeKeiho || (lParam & 1);
    ShakeyeMagEnabled = ShakeyeMagEnabled || (lParam & 2);
    ShakeyeShindoEnabled = ShakeyeShindoEnabled || (lParam & 4);
    ShakeyeMag = int(wParam & 0xFFFF);
    ShakeyeShindo = int(wParam >> 16);
    if (UseShakeyeCondition())
        SetShakeyePopupCondition();
}

bool TConditionsPage::selfInForce() const
{
    return ui->RadioButton4->isChecked();
}

void TConditionsPage::RadioButton3Click()
{
    SetShakeyePopupCondition();
}

void TConditionsPage::RadioButton4Click()
{
    SetSelfCondition();
}

void TConditionsPage::RadioButton5Click()
{
    if (selfInForce())
        SelfKeiho = true;
}

void TConditionsPage::RadioButton6Click()
{
    if (selfInForce())
        SelfKeiho = false;
}

void TConditionsPage::CheckBox13Click()
{
    if (selfInForce())
        SelfMagEnabled = ui->CheckBox13->isChecked();
}

void TConditionsPage::CheckBox14Click()
{
    if (selfInForce())
        SelfShindoEnabled = ui->CheckBox14->isChecked();
}

void TConditionsPage::UpDown2ChangingEx(int newPosition)
{
    if (newPosition < 0 || newPosition > 18)
        return;
    ui->Edit4->setText(HalfStepText(newPosition));
    if (selfInForce())
        SelfMag = newPosition;
}

void TConditionsPage::UpDown3ChangingEx(int newPosition)
{
    if (newPosition < 0 || newPosition > 14)
        return;
    ui->Edit3->setText(HalfStepText(newPosition));
    if (selfInForce())
        SelfShindo = newPosition;
}
