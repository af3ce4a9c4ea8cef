#include "conditionspage.h"
#include "common/guarded.h"
#include "ui_conditionspage.h"
#include "settingsfile/settingsfile.h"

namespace {

// A radio button's click handler runs when it becomes selected, by the user or by program.
void onSelected(QRadioButton *button, TConditionsPage *page, void (TConditionsPage::*handler)())
{
    const QString label = QStringLiteral("TSendMailForm.") + button->objectName() + QStringLiteral("Click");
    QObject::connect(button, &QRadioButton::toggled, page, [page, handler, label](bool checked) {
        if (checked)
            Guarded(label, [&] { (page->*handler)(); });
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
    connect(ui->CheckBox13, &QCheckBox::toggled, this,
            GuardedSlot(QStringLiteral("TSendMailForm.CheckBox13Click"), this, &TConditionsPage::CheckBox13Click));
    connect(ui->CheckBox14, &QCheckBox::toggled, this,
            GuardedSlot(QStringLiteral("TSendMailForm.CheckBox14Click"), this, &TConditionsPage::CheckBox14Click));
    FitHalfStepBox(ui->Edit4);
    FitHalfStepBox(ui->Edit3);
    ui->UpDown2->setBuddy(ui->Edit4);
    ui->UpDown3->setBuddy(ui->Edit3);
    connect(ui->UpDown2, &TUpDown::changingEx, this,
            GuardedSlot(QStringLiteral("TSendMailForm.UpDown2ChangingEx"), this, &TConditionsPage::UpDown2ChangingEx));
    connect(ui->UpDown3, &TUpDown::changingEx, this,
            GuardedSlot(QStringLiteral("TSendMailForm.UpDown3ChangingEx"), this, &TConditionsPage::UpDown3ChangingEx));
}

TConditionsPage::~TConditionsPage() = default;

void TConditionsPage::SetConditionSets(TConditionSets *sets)
{
    FSets = sets;
    connect(FSets, &TConditionSets::shakeyeChanged, this,
            GuardedSlot(QStringLiteral("TSendMailForm.ShakeyeConditionChanged"), this, &TConditionsPage::ShakeyeConditionChanged));
}

void TConditionsPage::Load(const TSettings &settings)
{
    FSets->Load(TConditionView{settings.SendOnlyOnKeiho, settings.MagEnabled, settings.ConMagValue,
                               settings.ShindoEnabled, settings.ConShindoValue});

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
    const TConditionView &self = FSets->Self;
    settings.SendOnlyOnKeiho = self.KeihoOnly;
    settings.ConMagValue = self.Mag;
    settings.ConShindoValue = self.Shindo;
    settings.MagEnabled = self.MagEnabled;
    settings.ShindoEnabled = self.ShindoEnabled;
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
    showConditions(FSets->Shakeye);
    ui->GroupBox9->setEnabled(false);
}

void TConditionsPage::SetSelfCondition()
{
    showConditions(FSets->Self);
    ui->GroupBox9->setEnabled(true);
}

// Takes a copy: the handlers that run meanwhile may store into the own set.
void TConditionsPage::showConditions(const TConditionView set)
{
    if (set.KeihoOnly)
        ui->RadioButton5->setChecked(true);
    else
        ui->RadioButton6->setChecked(true);
    ui->UpDown2->setPosition(set.Mag);
    ui->Edit4->setText(HalfStepText(set.Mag));
    ui->UpDown3->setPosition(set.Shindo);
    ui->Edit3->setText(HalfStepText(set.Shindo));
    ui->CheckBox13->setChecked(set.MagEnabled);
    ui->CheckBox14->setChecked(set.ShindoEnabled);
}

void TConditionsPage::ShakeyeConditionChanged()
{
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
        FSets->Self.KeihoOnly = true;
}

void TConditionsPage::RadioButton6Click()
{
    if (selfInForce())
        FSets->Self.KeihoOnly = false;
}

void TConditionsPage::CheckBox13Click()
{
    if (selfInForce())
        FSets->Self.MagEnabled = ui->CheckBox13->isChecked();
}

void TConditionsPage::CheckBox14Click()
{
    if (selfInForce())
        FSets->Self.ShindoEnabled = ui->CheckBox14->isChecked();
}

void TConditionsPage::UpDown2ChangingEx(int newPosition)
{
    if (newPosition < 0 || newPosition > 18)
        return;
    ui->Edit4->setText(HalfStepText(newPosition));
    if (selfInForce())
        FSets->Self.Mag = newPosition;
}

void TConditionsPage::UpDown3ChangingEx(int newPosition)
{
    if (newPosition < 0 || newPosition > 14)
        return;
    ui->Edit3->setText(HalfStepText(newPosition));
    if (selfInForce())
        FSets->Self.Shindo = newPosition;
}
