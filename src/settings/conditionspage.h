#pragma once
#include "report/conditionsets.h"

#include <QWidget>
#include <memory>

namespace Ui { class TConditionsPage; }
struct TSettings;

// The page "送信条件": shows the condition set in force, the own set or Shakeye's, and
// chooses it; the sets belong to the report path, and user edits of the own set go there.
class TConditionsPage : public QWidget
{
    Q_OBJECT

public:
    explicit TConditionsPage(QWidget *parent = nullptr);
    ~TConditionsPage() override;

    // The sets shown and edited; set once, before Load.
    void SetConditionSets(TConditionSets *sets);

    // Both sets start from the stored own conditions; only the own set is stored back.
    void Load(const TSettings &settings);
    void Store(TSettings &settings) const;

private:
    void SetShakeyePopupCondition();
    void SetSelfCondition();
    void RadioButton3Click();
    void RadioButton4Click();
    void RadioButton5Click();
    void RadioButton6Click();
    void CheckBox13Click();
    void CheckBox14Click();
    void UpDown2ChangingEx(int newPosition);
    void UpDown3ChangingEx(int newPosition);
    void showConditions(TConditionView set);
    void ShakeyeConditionChanged();

    TConditionSets *FSets = nullptr;

    std::unique_ptr<Ui::TConditionsPage> ui;
};
