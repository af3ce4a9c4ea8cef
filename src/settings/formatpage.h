#pragma once
#include "report/composition.h"

#include <QWidget>
#include <memory>

namespace Ui { class TFormatPage; }
struct TSettings;

// The page "フォーマット": send mode, subject and body formats.
class TFormatPage : public QWidget
{
    Q_OBJECT

public:
    explicit TFormatPage(QWidget *parent = nullptr);
    ~TFormatPage() override;

    void Load(const TSettings &settings);
    void Store(TSettings &settings) const;

    // The format as the page shows it, for composing a mail.
    TMailFormat MailFormat() const;
    bool SendEachSelected() const;  // "報ごとに送信する"

private:
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button10Click();
    void UpDown1ChangingEx(int newPosition);

    std::unique_ptr<Ui::TFormatPage> ui;
    QString GoogleMapsURL;  // no control: kept as read and written back unchanged
};
