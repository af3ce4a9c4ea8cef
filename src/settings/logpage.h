#pragma once
#include <QWidget>
#include <memory>

namespace Ui { class TLogPage; }

// The page "ログ": shows the log lines the program passes on to it.
class TLogPage : public QWidget
{
    Q_OBJECT

public:
    explicit TLogPage(QWidget *parent = nullptr);
    ~TLogPage() override;

    void Append(const QString &line);

private:
    void Button14Click();

    std::unique_ptr<Ui::TLogPage> ui;
};
