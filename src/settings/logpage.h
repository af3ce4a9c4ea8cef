#pragma once
#include <QWidget>
#include <memory>

namespace Ui { class TLogPage; }

// The page "ログ": receives the log lines while it exists.
class TLogPage : public QWidget
{
    Q_OBJECT

public:
    explicit TLogPage(QWidget *parent = nullptr);
    ~TLogPage() override;

    void Button14Click();

private:
    std::unique_ptr<Ui::TLogPage> ui;
};
