/*
 * Shows and edits the send conditions held in a shared TConditionSets; the page keeps no
 * conditions of its own. RadioButton3 and RadioButton4 choose whether Shakeye's set or the own set
 * is in force, and the other controls show the set that is in force. The value handlers write into
 * FSets->Self only while the own set is in force, so moving the controls while Shakeye's set is
 * shown stores nothing. SetConditionSets must run before Load or any handler, since they all
 * dereference FSets. A change to Shakeye's set made elsewhere is shown here if that set is in
 * force.
 */
#include "conditionspage.h"
#include "common/guarded.h"
#include "ui_conditionspage.h"
#include "settingsfile/settingsfile.h"
#include "common/loglabels.h"

namespace {

// A radio button's click handler runs when it becomes selected, by the user or by program.
void onSelected(QRadioButton *button, TConditionsPage *page, void (TConditionsPage::*handler)())
{
    // The log label comes from the button's object name: "RadioButton3" gives the prefix followed
    // by "RadioButton3Click".
    const QString label = LogLabel::SendMailFormPrefix + button->objectName() + QStringLiteral("Click");
    // toggled fires for the button turning off as well as the one turning on, so only the newly
    // checked one runs its handler: going from 3 to 4 runs RadioButton4Click alone.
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
            GuardedSlot(LogLabel::CheckBox13Click, this, &TConditionsPage::CheckBox13Click));
    connect(ui->CheckBox14, &QCheckBox::toggled, this,
            GuardedSlot(LogLabel::CheckBox14Click, this, &TConditionsPage::CheckBox14Click));
    FitHalfStepBox(ui->Edit4);
    FitHalfStepBox(ui->Edit3);
    ui->UpDown2->setBuddy(ui->Edit4);
    ui->UpDown3->setBuddy(ui->Edit3);
    connect(ui->UpDown2, &TUpDown::changingEx, this,
            GuardedSlot(LogLabel::UpDown2ChangingEx, this, &TConditionsPage::UpDown2ChangingEx));
    connect(ui->UpDown3, &TUpDown::changingEx, this,
            GuardedSlot(LogLabel::UpDown3ChangingEx, this, &TConditionsPage::UpDown3ChangingEx));
}

TConditionsPage::~TConditionsPage() = default;

void TConditionsPage::SetConditionSets(TConditionSets *sets)
{
    FSets = sets;
    connect(FSets, &TConditionSets::shakeyeChanged, this,
            GuardedSlot(LogLabel::ShakeyeConditionChanged, this, &TConditionsPage::ShakeyeConditionChanged));
}

void TConditionsPage::Load(const TSettings &settings)
{
    // Both sets start from the stored own values, and the stored choice says which set is in
    // force.
    FSets->Load(TConditionView{settings.SendOnlyOnKeiho, settings.MagEnabled, settings.ConMagValue,
                               settings.ShindoEnabled, settings.ConShindoValue},
                settings.UseShakeyeCondition);

    // The radio button's handler runs only when its state changes: the set is shown here.
    if (FSets->ShakeyeInForce()) {
        ui->RadioButton3->setChecked(true);
        SetShakeyePopupCondition();
    } else {
        ui->RadioButton4->setChecked(true);
        SetSelfCondition();
    }
}

void TConditionsPage::Store(TSettings &settings) const
{
    const TConditionView &self = FSets->Self;
    settings.SendOnlyOnKeiho = self.KeihoOnly;
    settings.ConMagValue = self.Mag;
    settings.ConShindoValue = self.Shindo;
    settings.MagEnabled = self.MagEnabled;
    settings.ShindoEnabled = self.ShindoEnabled;
    settings.UseShakeyeCondition = FSets->ShakeyeInForce();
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
    // Checking RadioButton5 or RadioButton6 and setting the check boxes runs their handlers. When
    // the own set is shown, those handlers write the same values back into Self. When Shakeye's
    // set is shown, they store nothing.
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

// Reached through shakeyeChanged. While the own set is in force, the new Shakeye values are not
// shown now; SetShakeyePopupCondition reads them when RadioButton3 is next chosen.
void TConditionsPage::ShakeyeConditionChanged()
{
    if (FSets->ShakeyeInForce())
        SetShakeyePopupCondition();
}

// The set in force is switched before anything is shown. The handlers that showConditions sets off
// then see Shakeye in force and leave Self alone; in the other order, Shakeye's values would be
// copied into Self.
void TConditionsPage::RadioButton3Click()
{
    FSets->SetShakeyeInForce(true);
    SetShakeyePopupCondition();
}

// Switching first means the handlers set off by showing Self write Self's own values back, so
// nothing changes.
void TConditionsPage::RadioButton4Click()
{
    FSets->SetShakeyeInForce(false);
    SetSelfCondition();
}

void TConditionsPage::RadioButton5Click()
{
    if (!FSets->ShakeyeInForce())
        FSets->Self.KeihoOnly = true;
}

void TConditionsPage::RadioButton6Click()
{
    if (!FSets->ShakeyeInForce())
        FSets->Self.KeihoOnly = false;
}

void TConditionsPage::CheckBox13Click()
{
    if (!FSets->ShakeyeInForce())
        FSets->Self.MagEnabled = ui->CheckBox13->isChecked();
}

void TConditionsPage::CheckBox14Click()
{
    if (!FSets->ShakeyeInForce())
        FSets->Self.ShindoEnabled = ui->CheckBox14->isChecked();
}

void TConditionsPage::UpDown2ChangingEx(int newPosition)
{
    // Positions outside MagSteps, which is inclusive at both ends, are ignored: neither the text
    // nor Self changes.
    if (newPosition < MagSteps.first || newPosition > MagSteps.second)
        return;
    // The box text follows the arrows even while Shakeye's set is shown; only Self is held back.
    ui->Edit4->setText(HalfStepText(newPosition));
    if (!FSets->ShakeyeInForce())
        FSets->Self.Mag = newPosition;
}

void TConditionsPage::UpDown3ChangingEx(int newPosition)
{
    // Positions outside ShindoSteps, which is inclusive at both ends, are ignored, as for the
    // magnitude.
    if (newPosition < ShindoSteps.first || newPosition > ShindoSteps.second)
        return;
    ui->Edit3->setText(HalfStepText(newPosition));
    if (!FSets->ShakeyeInForce())
        FSets->Self.Shindo = newPosition;
}
