#pragma once
#include "report/sendcondition.h"

#include <QWidget>
#include <memory>

namespace Ui { class TConditionsPage; }
struct TSettings;

// The page "送信条件": shows the condition set in force, the own set or Shakeye's.
class TConditionsPage : public QWidget
{
    Q_OBJECT

public:
    explicit TConditionsPage(QWidget *parent = nullptr);
    ~TConditionsPage() override;

    // Both sets start from the stored own conditions; only the own set is stored back.
    void Load(const TSettings &settings);
    void Store(TSettings &settings) const;

    // The conditions as the page shows them, for the send decision.
    TConditionView ConditionView() const;
    // "Shakeyeのポップアップ条件を使用する" is selected.
    bool UseShakeyeCondition() const;

    void SetShakeyePopupCondition();
    // Shakeye's popup conditions from its message: thresholds are replaced, the three
    // flags (LParam bits 0 to 2) are only ever switched on.
    void PopupCondition(quint32 wParam, quint32 lParam);
    void SetSelfCondition();

    // Own conditions (thresholds in half steps).
    bool SelfKeiho = false;
    int SelfMag = 10;
    int SelfShindo = 7;
    bool SelfMagEnabled = false;
    bool SelfShindoEnabled = false;
    // Shakeye's popup conditions, set by its messages.
    bool ShakeyeKeiho = false;
    int ShakeyeMag = 10;
    int ShakeyeShindo = 7;
    bool ShakeyeMagEnabled = false;
    bool ShakeyeShindoEnabled = false;

    void RadioButton3Click();
    void RadioButton4Click();
    void RadioButton5Click();
    void RadioButton6Click();
    void CheckBox13Click();
    void CheckBox14Click();
    void UpDown2ChangingEx(int newPosition);
    void UpDown3ChangingEx(int newPosition);

private:
    void showConditions(bool keiho, int mag, int shindo, bool magEnabled, bool shindoEnabled);
    bool selfInForce() const;

    std::unique_ptr<Ui::TConditionsPage> ui;
};
