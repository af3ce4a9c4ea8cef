#pragma once
#include "settingsfile/recipients.h"

#include <QWidget>
#include <memory>

namespace Ui { class TRecipientsPage; }
struct TSettings;

// The page "受信者": the recipient list and the test-send group.
class TRecipientsPage : public QWidget
{
    Q_OBJECT

public:
    explicit TRecipientsPage(QWidget *parent = nullptr);
    ~TRecipientsPage() override;

    void Load(const TSettings &settings);
    void Store(TSettings &settings) const;

    QList<TRecipient> Recipients() const;
    bool NotSendToSelf() const;
    bool HideRecipients() const;
    bool InfoToLog() const;
    QString TestSubject() const;
    QString TestBody() const;  // lines joined by CR LF
    void SetTestSendEnabled(bool enabled);
    // The test mail's status line: sending, sent or why not.
    void ShowTestSendStatus(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

signals:
    void testSendClicked();
    void simulationClicked();

private:
    void Button1Click();
    void Button11Click();
    void AutoStartCheckClick(bool checked);
    void appendRecipient(const TRecipient &recipient);

    std::unique_ptr<Ui::TRecipientsPage> ui;
};
