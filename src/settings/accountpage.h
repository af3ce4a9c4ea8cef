#pragma once
#include "common/records.h"
#include "mail/oauthbrowser.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace Ui { class TAccountPage; }
class QLineEdit;
class TPrompter;
struct TSettings;

// The page "アカウント": the account list and the editor of the shown account.
// Edits stay pending in the boxes until committed into the account's record.
class TAccountPage : public QWidget
{
    Q_OBJECT

public:
    explicit TAccountPage(QWidget *parent = nullptr);
    ~TAccountPage() override;

    void SetPrompter(TPrompter *prompter) { FPrompter = prompter; }
    // Where "サインイン…" opens the browser.
    void SetUrlOpener(UrlOpener opener) { FUrlOpener = std::move(opener); }
    // Writes the settings as the window holds them to the settings file now and gives its
    // path; throws Failure when there is no file to write.
    void SetSettingsKeeper(std::function<QString()> keeper) { FSettingsKeeper = std::move(keeper); }
    // A refresh token the sender got for account (same name, login name and client ID), or an
    // empty one when the account was signed out: the records keep it, the state shows it.
    void KeepRefreshToken(const TAccount &account, const QString &token);

    // Makes the page as high as a password account's fields and as wide as all of them (the
    // OAuth fields scroll); before the window takes its size.
    void FitFields();
    void Load(const TSettings &settings);
    void Store(TSettings &settings) const;
    // Selects the stored account, if index names one, and shows it.
    void SelectStoredAccount(int index);
    // The account as the boxes show it now, committed or not. Raises Failure when the
    // port text is not a decimal integer.
    void FillAccount(TAccount &account) const;
    // Called on every show of the window; the first one starts the change tracking.
    void WindowShown();
    // "再送を続ける時間": apart from the accounts, in force as soon as it is changed.
    int RetrySeconds() const;
    // The stored accounts checked as fallbacks, other than the shown one, in list order.
    QList<TAccount> FallbackAccounts() const;
    // "定期的に接続を確認する": hours between login checks; 0: none.
    int CheckHours() const;
    // The accounts a login check covers: the shown one from its boxes, then the fallbacks.
    // Raises Failure as FillAccount does.
    QList<TAccount> AccountsToCheck() const;

signals:
    void checkNowClicked();
    void checkHoursChanged(int hours);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AccountCreate();
    void AccountAlter();
    void AccountUndo();
    void AccountDelete();
    void ComboBox2CloseUp();
    void SaveToRec(PAccount rec);
    void LoadFromRec(PAccount rec);
    void ClearAccountEdits();
    void SetDataModified(bool value);
    void ResetDataModified();
    void DataInEditChange(QLineEdit *sender);
    void CheckBoxChanged();
    void SendMailPortBoxChange();
    void PasswordBoxDblClick();
    void AuthMethodChanged();
    void OAuthProviderChosen();
    void SignInButtonClick();
    void signInEnded(const QString &name, const QString &reason);
    void keepRefreshToken(const QString &token);
    // The password controls only for a password account; the OAuth fields for its method.
    void enableAuthControls();
    QSize laidOutFields() const;
    // Fills the boxes from account; the changes are no edits.
    void showAccount(const TAccount &account);
    // Shows a known provider's endpoints read-only, a custom one's editable.
    void showEndpoints();
    // A changed registration has no sign-in yet.
    void forgetSignIn();
    void showSignInState();

    enum class PortRule { Strict, DefaultTo25 };
    void readControls(TAccount &account, PortRule rule) const;
    // False, after telling the user, when the address box holds no valid sender address.
    bool senderAddressGiven();
    PAccount accountAt(int index) const;
    void appendAccount(std::unique_ptr<TAccount> account);
    void setToolbarState(bool modified, bool deleteEnabled);

    std::unique_ptr<Ui::TAccountPage> ui;
    TPrompter *FPrompter = nullptr;
    std::vector<std::unique_ptr<TAccount>> FAccounts;  // one per selector item, same order
    int FAccountIndex = -1;
    bool FDataModified = false;
    bool FNoModifyCheck = false;
    bool TheFirst = true;
    UrlOpener FUrlOpener;
    std::function<QString()> FSettingsKeeper;
    QString FShownRefreshToken;  // of the account as the boxes show it
    std::unique_ptr<OAuthBrowserSignIn> FSignIn;  // the last one, kept until the next
    TAccount *FSigningIn = nullptr;  // the record whose sign-in runs
    QString FSignInFailure;  // the last sign-in's, while its account is shown
};
