/*
 * Edits mail accounts on a settings page: FAccounts holds the records and ComboBox2 lists their
 * names at the same indices, while the fields show one record. Field edits only set FDataModified
 * and the toolbar. AccountAlter copies fields into the record through readControls, while
 * AccountUndo and account switches reload them through showAccount, with FNoModifyCheck silencing
 * the change signals this fires. Load and Store exchange the records with TSettings, and the
 * sending side reads RetrySeconds, FallbackAccounts and AccountsToCheck. A browser sign-in is
 * tracked by FSigningIn, a pointer into FAccounts, and ends by storing a refresh token.
 */
#include "accountpage.h"
#include "ui_accountpage.h"
#include "common/guarded.h"
#include "settings/prompter.h"
#include "settingsfile/settingsfile.h"
#include "common/loglabels.h"
#include "mail/oauthprovider.h"
#include "mail/senderaddress.h"
#include "settingsfile/oauthkeys.h"

#include <QEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>

namespace {

const QString NoAccountMessage =
    QStringLiteral("編集するアカウントがまだありません。\r\n先にアカウントを新規作成してください。");
const QString NoSenderAddressMessage = QStringLiteral("発信者のアドレスを入力してください。");
const QString Microsoft = QStringLiteral("microsoft");

} // namespace

TAccountPage::TAccountPage(QWidget *parent) : QWidget(parent), ui(new Ui::TAccountPage)
{
    ui->setupUi(this);
    // Both boxes are editable; without a completer, typed text is not completed to an existing
    // item.
    ui->ComboBox2->setCompleter(nullptr);
    ui->SendMailPortBox->setCompleter(nullptr);
    ui->ToolButton1->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    ui->ToolButton2->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    ui->ToolButton3->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ui->ToolButton4->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));

    connect(ui->ToolButton1, &QAction::triggered, this,
            GuardedSlot(LogLabel::AccountCreate, this, &TAccountPage::AccountCreate));
    connect(ui->ToolButton2, &QAction::triggered, this,
            GuardedSlot(LogLabel::AccountAlter, this, &TAccountPage::AccountAlter));
    connect(ui->ToolButton3, &QAction::triggered, this,
            GuardedSlot(LogLabel::AccountUndo, this, &TAccountPage::AccountUndo));
    connect(ui->ToolButton4, &QAction::triggered, this,
            GuardedSlot(LogLabel::AccountDelete, this, &TAccountPage::AccountDelete));
    connect(ui->ComboBox2, &QComboBox::activated, this,
            GuardedSlot(LogLabel::ComboBox2CloseUp, this, &TAccountPage::ComboBox2CloseUp));
    // Provider items are identified by this data, not by their text; showAccount and showEndpoints
    // look them up with it.
    ui->OAuthProviderBox->setItemData(0, Microsoft);
    ui->OAuthProviderBox->setItemData(1, QStringLiteral("google"));
    ui->OAuthProviderBox->setItemData(2, QStringLiteral("custom"));
    // Each edit is passed to DataInEditChange so that it can tell which field changed.
    for (QLineEdit *edit : {ui->MailServerBox, ui->LabeledEdit1, ui->LabeledEdit2, ui->UserNameBox,
                            ui->PasswordBox, ui->OAuthClientIdBox, ui->OAuthClientSecretBox, ui->OAuthTenantBox,
                            ui->OAuthAuthUrlBox, ui->OAuthTokenUrlBox, ui->OAuthDeviceUrlBox, ui->OAuthScopeBox,
                            ui->TokenCommandBox})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] {
            Guarded(LogLabel::DataInEditChange, [&] { DataInEditChange(edit); });
        });
    for (QCheckBox *box : {ui->CheckBox2, ui->CheckBox3, ui->CheckBox4, ui->CheckBox5, ui->CheckBox6,
                           ui->CheckBox7, ui->CheckBox8, ui->CheckBox10, ui->CheckBox11, ui->FallbackCheck})
        connect(box, &QCheckBox::toggled, this,
                GuardedSlot(LogLabel::CheckBoxChanged, this, &TAccountPage::CheckBoxChanged));
    connect(ui->SendMailPortBox, &QComboBox::editTextChanged, this,
            GuardedSlot(LogLabel::SendMailPortBoxChange, this, &TAccountPage::SendMailPortBoxChange));
    connect(ui->AuthMethodBox, &QComboBox::currentIndexChanged, this,
            GuardedSlot(LogLabel::AuthMethodBoxChange, this, &TAccountPage::AuthMethodChanged));
    connect(ui->OAuthProviderBox, &QComboBox::currentIndexChanged, this,
            GuardedSlot(LogLabel::OAuthProviderBoxChange, this, &TAccountPage::OAuthProviderChosen));
    connect(ui->SignInButton, &QPushButton::clicked, this,
            GuardedSlot(LogLabel::SignInButtonClick, this, &TAccountPage::SignInButtonClick));
    // The filter turns a double-click on the password box into a show/hide toggle.
    ui->PasswordBox->installEventFilter(this);
    enableAuthControls();
    showSignInState();
    connect(ui->CheckNowButton, &QPushButton::clicked, this, &TAccountPage::checkNowClicked);
    connect(ui->CheckHoursBox, &QSpinBox::valueChanged, this, &TAccountPage::checkHoursChanged);
}

TAccountPage::~TAccountPage() = default;

void TAccountPage::FitFields()
{
    // Width is measured with both optional panels shown, so the area fits either one, and height
    // with both hidden. enableAuthControls then restores the panel the current method needs.
    ui->OAuthPanel->setVisible(true);
    ui->TokenCommandPanel->setVisible(true);
    const int wide = laidOutFields().width();
    ui->OAuthPanel->setVisible(false);
    ui->TokenCommandPanel->setVisible(false);
    const int high = laidOutFields().height();
    enableAuthControls();
    // The vertical scroll bar's width is added so a scrolled page needs no horizontal scrolling.
    ui->AccountScroll->setMinimumSize(wide + ui->AccountScroll->verticalScrollBar()->sizeHint().width(), high);
}

// A hidden widget's layouts are laid out at its show: inner ones first.
QSize TAccountPage::laidOutFields() const
{
    const QList<QLayout *> layouts = ui->AccountFields->findChildren<QLayout *>();
    for (auto layout = layouts.rbegin(); layout != layouts.rend(); ++layout)
        (*layout)->activate();
    return ui->AccountFields->minimumSizeHint();
}

void TAccountPage::Load(const TSettings &settings)
{
    // Records are copied in and listed; none is selected until SelectStoredAccount runs.
    for (const TAccount &account : settings.Accounts)
        appendAccount(std::make_unique<TAccount>(account));
    ui->RetrySecondsBox->setValue(settings.RetrySeconds);
    ui->CheckHoursBox->setValue(settings.CheckHours);
}

void TAccountPage::Store(TSettings &settings) const
{
    // Only committed records are written; field edits not yet applied with AccountAlter are left
    // out.
    settings.Accounts.clear();
    for (const auto &account : FAccounts)
        settings.Accounts.append(*account);
    settings.AccountIndex = ui->ComboBox2->currentIndex();
    settings.RetrySeconds = ui->RetrySecondsBox->value();
    settings.CheckHours = ui->CheckHoursBox->value();
}

int TAccountPage::RetrySeconds() const
{
    return ui->RetrySecondsBox->value();
}

QList<TAccount> TAccountPage::FallbackAccounts() const
{
    QList<TAccount> fallbacks;
    // Every account marked Fallback except the selected one, in list order, taken from the records
    // rather than the fields.
    for (int i = 0; i < int(FAccounts.size()); ++i) {
        if (FAccounts[size_t(i)]->Fallback && i != ui->ComboBox2->currentIndex())
            fallbacks.append(*FAccounts[size_t(i)]);
    }
    return fallbacks;
}

int TAccountPage::CheckHours() const
{
    return ui->CheckHoursBox->value();
}

QList<TAccount> TAccountPage::AccountsToCheck() const
{
    QList<TAccount> accounts;
    // The shown account is read from the fields, uncommitted edits included; Strict makes a
    // non-numeric port throw.
    if (accountAt(ui->ComboBox2->currentIndex())) {
        TAccount shown;
        readControls(shown, PortRule::Strict);
        accounts.append(shown);
    }
    accounts.append(FallbackAccounts());
    // Accounts whose server is blank or only whitespace are dropped from the check.
    accounts.removeIf([](const TAccount &account) { return account.Server.trimmed().isEmpty(); });
    return accounts;
}

void TAccountPage::SelectStoredAccount(int index)
{
    // An index outside the list clears the selection and leaves the fields as they are. Setting
    // the index in code emits no activated, so ComboBox2CloseUp does not run.
    ui->ComboBox2->setCurrentIndex(accountAt(index) ? index : -1);
    if (ui->ComboBox2->currentIndex() < 0)
        return;
    LoadFromRec(accountAt(index));
    FAccountIndex = index;
}

void TAccountPage::FillAccount(TAccount &account) const
{
    readControls(account, PortRule::Strict);
}

void TAccountPage::WindowShown()
{
    // Until the first show SetDataModified ignores changes, so fields filled at start-up do not
    // count as edits. This resets the flag and the toolbar once.
    if (!TheFirst)
        return;
    TheFirst = false;
    ResetDataModified();
}

void TAccountPage::AccountCreate()
{
    Guarded(LogLabel::AccountCreate, [this] {
        const std::optional<QString> name =
            FPrompter->InputText(QStringLiteral("新規アカウント"), QStringLiteral("アカウント名を入力してください。"));
        if (!name)
            return;
        {
            // Filling blank fields and changing the selection must not mark the page modified. The
            // rollback restores the flag at the end of the block, before ResetDataModified.
            const QScopedValueRollback<bool> untracked(FNoModifyCheck, true);
            ClearAccountEdits();
            auto account = std::make_unique<TAccount>();
            // The new record takes the blank field values (port 25, automatic auth). Its name is
            // then set from the prompt, replacing the selector text that readControls took.
            SaveToRec(account.get());
            account->Name = *name;
            appendAccount(std::move(account));
            FAccountIndex = ui->ComboBox2->count() - 1;
            ui->ComboBox2->setCurrentIndex(FAccountIndex);
        }
        ResetDataModified();
    });
}

void TAccountPage::AccountAlter()
{
    Guarded(LogLabel::AccountAlter, [this] {
        const PAccount account = accountAt(ui->ComboBox2->currentIndex());
        // Nothing is committed without a selected account and a valid sender address;
        // senderAddressGiven has already told the user.
        if (!account || !senderAddressGiven())
            return;
        // With DefaultTo25, a non-numeric port is stored as 25 instead of failing.
        SaveToRec(account);
        SetDataModified(false);
    });
}

void TAccountPage::AccountUndo()
{
    Guarded(LogLabel::AccountUndo, [this] {
        const int selected = ui->ComboBox2->currentIndex();
        // With no pending edits there is nothing to restore.
        if (!FDataModified || selected < 0)
            return;
        FAccountIndex = selected;
        LoadFromRec(accountAt(selected));
        SetDataModified(false);
    });
}

void TAccountPage::AccountDelete()
{
    Guarded(LogLabel::AccountDelete, [this] {
        const int selected = ui->ComboBox2->currentIndex();
        if (selected < 0)
            return;
        if (FPrompter->Warning(QStringLiteral("アカウントを削除しますか？"), QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        // Its sign-in has nowhere to go.
        if (FAccounts[size_t(selected)].get() == FSigningIn) {
            // Destroying the sign-in drops its callbacks, which write the token through FSigningIn
            // into the record about to be erased.
            FSignIn.reset();
            FSigningIn = nullptr;
        }
        // The selector item and the record are removed at the same index, keeping the two aligned.
        ui->ComboBox2->removeItem(selected);
        FAccounts.erase(FAccounts.begin() + selected);
        // The first remaining account is shown; with none left, the selector is emptied and
        // FAccountIndex becomes -1.
        if (!FAccounts.empty()) {
            ui->ComboBox2->setCurrentIndex(0);
            FAccountIndex = 0;
            LoadFromRec(accountAt(0));
        } else {
            ui->ComboBox2->setCurrentIndex(-1);
            ui->ComboBox2->setEditText(QString());
            FAccountIndex = -1;
        }
        ResetDataModified();
    });
}

void TAccountPage::ComboBox2CloseUp()
{
    Guarded(LogLabel::ComboBox2CloseUp, [this] {
        const int selected = ui->ComboBox2->currentIndex();
        // activated also fires when the same item is picked again, which is not a switch.
        if (selected == FAccountIndex)
            return;
        if (FDataModified) {
            const QMessageBox::StandardButton answer =
                FPrompter->Warning(QStringLiteral("データが変更されています。更新しますか？"),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore);
            // edited is null when no account was being edited (FAccountIndex -1); then Yes saves
            // nothing and the switch goes ahead.
            const PAccount edited = accountAt(FAccountIndex);
            // Edits that cannot be stored stay pending on the account being edited.
            if (answer == QMessageBox::No || (answer == QMessageBox::Yes && edited && !senderAddressGiven())) {
                // Restoring the index in code keeps the edits shown and pending, and emits no
                // activated, so this handler is not re-entered.
                ui->ComboBox2->setCurrentIndex(FAccountIndex);
                return;
            }
            if (answer == QMessageBox::Yes) {
                // The selector already shows the new account's name; the edited one keeps its own.
                if (edited) {
                    const QString name = edited->Name;
                    SaveToRec(edited);
                    edited->Name = name;
                }
            } else {
                // Ignore drops the pending edits: the fields are reloaded from the newly selected
                // record, which is loaded again below.
                AccountUndo();
            }
        }
        FAccountIndex = selected;
        LoadFromRec(accountAt(selected));
        SetDataModified(false);
    });
}

// An account is only stored with a sender address that servers take; otherwise its mails
// would fail at once.
bool TAccountPage::senderAddressGiven()
{
    // Not const, because on failure it shows a message and moves focus to the address field.
    if (IsValidSenderAddress(ui->LabeledEdit2->text()))
        return true;
    FPrompter->ShowMessage(NoSenderAddressMessage);
    ui->LabeledEdit2->setFocus();
    return false;
}

void TAccountPage::SaveToRec(PAccount rec)
{
    // A null record (nothing selected) is skipped; Guarded logs any failure from readControls.
    if (!rec)
        return;
    Guarded(LogLabel::SaveToRec, [this, rec] { readControls(*rec, PortRule::DefaultTo25); });
}

void TAccountPage::LoadFromRec(PAccount rec)
{
    if (!rec)
        return;
    Guarded(LogLabel::LoadFromRec, [this, rec] { showAccount(*rec); });
}

void TAccountPage::showAccount(const TAccount &account)
{
    // Every setter below fires change signals. The rollback keeps them from marking the page
    // modified or letting OAuthProviderChosen apply a preset.
    const QScopedValueRollback<bool> untracked(FNoModifyCheck, true);
    ui->MailServerBox->setText(account.Server);
    ui->SendMailPortBox->setEditText(QString::number(account.Port));
    ui->LabeledEdit1->setText(account.FromName);
    ui->LabeledEdit2->setText(account.FromAddress);
    ui->CheckBox4->setChecked(account.Auth);
    ui->UserNameBox->setText(account.Username);
    ui->PasswordBox->setText(account.Password);
    ui->CheckBox5->setChecked(account.AuthAuto);
    ui->CheckBox6->setChecked(account.AuthPlain);
    ui->CheckBox7->setChecked(account.AuthLogin);
    ui->CheckBox8->setChecked(account.AuthCRAM_MD5);
    ui->CheckBox2->setChecked(account.SSL);
    ui->CheckBox11->setChecked(account.UseImplicitTLS);
    ui->CheckBox3->setChecked(account.UTF8);
    ui->CheckBox10->setChecked(account.Do8Bit);
    ui->FallbackCheck->setChecked(account.Fallback);
    ui->AuthMethodBox->setCurrentIndex(int(account.AuthMethod));
    // A provider with no matching item data selects nothing, since findData gives -1.
    ui->OAuthProviderBox->setCurrentIndex(ui->OAuthProviderBox->findData(account.OAuthProvider));
    ui->OAuthClientIdBox->setText(account.OAuthClientId);
    ui->OAuthClientSecretBox->setText(account.OAuthClientSecret);
    ui->OAuthTenantBox->setText(account.OAuthTenant);
    ui->OAuthAuthUrlBox->setText(account.OAuthAuthUrl);
    ui->OAuthTokenUrlBox->setText(account.OAuthTokenUrl);
    ui->OAuthDeviceUrlBox->setText(account.OAuthDeviceUrl);
    ui->OAuthScopeBox->setText(account.OAuthScope);
    ui->TokenCommandBox->setText(account.TokenCommand);
    // The refresh token has no control, so it is kept here and written back by readControls.
    FShownRefreshToken = account.OAuthRefreshToken;
    FSignInFailure.clear();
    // Runs after provider and tenant are set, so a known provider's endpoints replace the stored
    // ones in the fields.
    showEndpoints();
    enableAuthControls();
    showSignInState();
}

void TAccountPage::ClearAccountEdits()
{
    TAccount blank;
    // A new account starts on port 25 with automatic authentication; everything else is empty or
    // off.
    blank.Port = 25;
    blank.AuthAuto = true;
    showAccount(blank);
}

void TAccountPage::SetDataModified(bool value)
{
    // Changes made in code, or before the first show, are not edits.
    if (TheFirst || FNoModifyCheck)
        return;
    // With no account selected, any change shows NoAccountMessage and the flag stays as it is.
    if (ui->ComboBox2->currentIndex() < 0) {
        FPrompter->ShowMessage(NoAccountMessage);
        return;
    }
    // Only a change of state touches the toolbar; Delete stays enabled because an account is
    // selected.
    if (value && !FDataModified) {
        FDataModified = true;
        setToolbarState(true, true);
    } else if (!value && FDataModified) {
        FDataModified = false;
        setToolbarState(false, true);
    }
}

void TAccountPage::ResetDataModified()
{
    FDataModified = false;
    // Unlike SetDataModified this always applies; Delete is enabled only when some account exists.
    setToolbarState(false, !FAccounts.empty());
}

void TAccountPage::DataInEditChange(QLineEdit *sender)
{
    // isModified is false after setText, so only user typing counts; fields filled in code, such
    // as the endpoints from showEndpoints, are ignored here.
    if (!sender->isModified())
        return;
    SetDataModified(true);
    // A refresh token goes with the client and endpoints it was issued for, so changing any of
    // them clears the shown token. Committing then clears it in the record too.
    if (sender == ui->OAuthClientIdBox || sender == ui->OAuthTenantBox || sender == ui->OAuthAuthUrlBox
        || sender == ui->OAuthTokenUrlBox || sender == ui->OAuthDeviceUrlBox)
        forgetSignIn();
    // The preset endpoints depend on the tenant, so they are recomputed.
    if (sender == ui->OAuthTenantBox)
        showEndpoints();
}

void TAccountPage::AuthMethodChanged()
{
    enableAuthControls();
    SetDataModified(true);
}

// A provider the user chose brings its preset; one shown with an account changes nothing.
void TAccountPage::OAuthProviderChosen()
{
    // showAccount sets the provider box with FNoModifyCheck on, including from inside this slot,
    // so only a user's choice gets past this check.
    if (FNoModifyCheck)
        return;
    // Cleared first so that the token read into account below is empty; otherwise showAccount
    // would put the old token back.
    forgetSignIn();
    TAccount account;
    readControls(account, PortRule::DefaultTo25);
    ApplyOAuthPreset(account);
    showAccount(account);
    SetDataModified(true);
}

void TAccountPage::enableAuthControls()
{
    // The combo's index is the TAuthMethod value, and readControls relies on the same order.
    const int method = ui->AuthMethodBox->currentIndex();
    for (QWidget *password : std::initializer_list<QWidget *>{ui->Label20, ui->PasswordBox, ui->Label21, ui->CheckBox5,
                                                              ui->CheckBox6, ui->CheckBox7, ui->CheckBox8})
        password->setEnabled(method == int(TAuthMethod::Password));
    ui->OAuthPanel->setVisible(method == int(TAuthMethod::Browser));
    ui->TokenCommandPanel->setVisible(method == int(TAuthMethod::Command));
}

void TAccountPage::showEndpoints()
{
    TAccount account;
    account.OAuthProvider = ui->OAuthProviderBox->currentData().toString();
    account.OAuthTenant = ui->OAuthTenantBox->text();
    // Known providers get their endpoints filled in and locked; other providers keep what the user
    // typed, and the fields stay editable.
    const bool preset = IsKnownOAuthProvider(account.OAuthProvider);
    if (preset) {
        const OAuthEndpoints endpoints = AccountEndpoints(account);
        ui->OAuthAuthUrlBox->setText(endpoints.authUrl);
        ui->OAuthTokenUrlBox->setText(endpoints.tokenUrl);
        ui->OAuthDeviceUrlBox->setText(endpoints.deviceUrl);
        ui->OAuthScopeBox->setText(endpoints.scope);
    }
    for (QLineEdit *box : {ui->OAuthAuthUrlBox, ui->OAuthTokenUrlBox, ui->OAuthDeviceUrlBox, ui->OAuthScopeBox}) {
        box->setReadOnly(preset);
        box->home(false);  // an address shows its beginning
    }
    // The tenant field applies only to the Microsoft provider.
    const bool tenant = account.OAuthProvider == Microsoft;
    ui->OAuthTenantLabel->setEnabled(tenant);
    ui->OAuthTenantBox->setEnabled(tenant);
}

void TAccountPage::forgetSignIn()
{
    // With no token shown nothing changes, so the label is not redrawn.
    if (FShownRefreshToken.isEmpty())
        return;
    FShownRefreshToken.clear();
    showSignInState();
}

void TAccountPage::KeepRefreshToken(const TAccount &account, const QString &token)
{
    const PAccount shown = accountAt(ui->ComboBox2->currentIndex());
    // Records are matched by name, username and client ID, so every record sharing all three gets
    // the token.
    for (const std::unique_ptr<TAccount> &record : FAccounts) {
        if (record->Name != account.Name || record->Username != account.Username
            || record->OAuthClientId != account.OAuthClientId)
            continue;
        record->OAuthRefreshToken = token;
        // The shown copy is updated too; otherwise a later commit would write the old token back
        // over it.
        if (record.get() == shown)
            FShownRefreshToken = token;
    }
    showSignInState();
}

void TAccountPage::showSignInState()
{
    QString state;
    // Precedence: a sign-in running for the shown account first, then the last failure, then
    // whether a token is held.
    if (FSigningIn && FSigningIn == accountAt(ui->ComboBox2->currentIndex()))
        state = QStringLiteral("ブラウザでサインインしてください…");
    else if (!FSignInFailure.isEmpty())
        state = QStringLiteral("サインインできませんでした: ") + FSignInFailure;
    else
        state = FShownRefreshToken.isEmpty() ? QStringLiteral("サインインしていません") : QStringLiteral("サインイン済み");
    // A long reason is cut off in the label; its tip holds it whole.
    ui->SignInStateLabel->setText(state);
    ui->SignInStateLabel->setToolTip(state);
    // Only one sign-in runs at a time.
    ui->SignInButton->setEnabled(!FSigningIn);
}

// Signs in the account as shown: it is committed and the settings file written first, so
// that the file holds the account the refresh token is kept for.
void TAccountPage::SignInButtonClick()
{
    const PAccount account = accountAt(ui->ComboBox2->currentIndex());
    if (!account) {
        FPrompter->ShowMessage(NoAccountMessage);
        return;
    }
    // A click while a sign-in runs is ignored, and an invalid sender address stops the sign-in
    // before anything is committed.
    if (FSigningIn || !senderAddressGiven())
        return;
    // The fields are committed so that the record and the copy handed to the sign-in agree.
    SaveToRec(account);
    SetDataModified(false);
    FSignInFailure.clear();
    FSigningIn = account;
    showSignInState();
    // A copy goes to the sign-in and its callbacks, so they do not read the record, which may be
    // edited or deleted in the meantime.
    const TAccount shown = *account;
    try {
        // The settings file is written before the sign-in starts. Its path goes to the token
        // callback, which stores the token both there and in the record.
        const QString path = FSettingsKeeper();
        FSignIn = std::make_unique<OAuthBrowserSignIn>(
            shown, OAuthSettings(),
            [this, path, shown](const QString &token) {
                StoreRefreshToken(path, shown, token);
                keepRefreshToken(token);
            },
            FUrlOpener);
    } catch (const std::exception &e) {
        // A failure during setup ends the sign-in like a reported failure: FSigningIn is cleared,
        // and the failure is logged and shown.
        signInEnded(shown.Name, failureText(e));
        return;
    }
    // The name is captured by value for the log line, since the record may be renamed or gone by
    // the time the sign-in ends.
    connect(FSignIn.get(), &OAuthSignIn::signedIn, this, [this, name = shown.Name] {
        Guarded(LogLabel::SignInButtonClick, [&] { signInEnded(name, QString()); });
    });
    connect(FSignIn.get(), &OAuthSignIn::failed, this, [this, name = shown.Name](const QString &reason) {
        Guarded(LogLabel::SignInButtonClick, [&] { signInEnded(name, reason); });
    });
    // Started only after both signals are connected.
    FSignIn->start();
}

void TAccountPage::keepRefreshToken(const QString &token)
{
    // Writes into the record being signed in, which need not be the shown one.
    FSigningIn->OAuthRefreshToken = token;
    if (FSigningIn == accountAt(ui->ComboBox2->currentIndex()))
        FShownRefreshToken = token;
}

void TAccountPage::signInEnded(const QString &name, const QString &reason)
{
    // Checked before FSigningIn is cleared. A failure is always logged but shown only if its
    // account is still displayed.
    const bool shown = FSigningIn == accountAt(ui->ComboBox2->currentIndex());
    FSigningIn = nullptr;
    if (!reason.isEmpty()) {
        LogFailure(LogLabel::SignInButtonClick, QStringLiteral("%1: %2").arg(name, reason));
        if (shown)
            FSignInFailure = reason;
    }
    showSignInState();
}

void TAccountPage::CheckBoxChanged()
{
    SetDataModified(true);
}

void TAccountPage::SendMailPortBoxChange()
{
    SetDataModified(true);
}

void TAccountPage::PasswordBoxDblClick()
{
    const bool masked = ui->PasswordBox->echoMode() == QLineEdit::Password;
    ui->PasswordBox->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
}

bool TAccountPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->PasswordBox && event->type() == QEvent::MouseButtonDblClick)
        PasswordBoxDblClick();
    // The event is passed on, so the box still handles the double-click itself.
    return QWidget::eventFilter(watched, event);
}

// Field by field in the order mail preparation fills its copy, so that a bad port
// leaves the fields before it filled.
void TAccountPage::readControls(TAccount &account, PortRule rule) const
{
    // The name is the selector's edit text, so a name typed there is taken by the record.
    account.Name = ui->ComboBox2->currentText();
    account.Server = ui->MailServerBox->text();
    const QString portText = ui->SendMailPortBox->currentText();
    bool portOk = false;
    const int port = portText.toInt(&portOk, 10);
    // Strict throws on a non-numeric port, while DefaultTo25 stores 25: "abc" becomes 25, and
    // "587" stays 587.
    if (!portOk && rule == PortRule::Strict)
        throw Failure(QStringLiteral("'%1' is not a valid integer value").arg(portText));
    account.Port = portOk ? port : 25;
    account.Username = ui->UserNameBox->text();
    account.Password = ui->PasswordBox->text();
    account.FromName = ui->LabeledEdit1->text();
    account.FromAddress = ui->LabeledEdit2->text();
    account.Auth = ui->CheckBox4->isChecked();
    account.AuthAuto = ui->CheckBox5->isChecked();
    account.AuthLogin = ui->CheckBox7->isChecked();
    account.AuthPlain = ui->CheckBox6->isChecked();
    account.AuthCRAM_MD5 = ui->CheckBox8->isChecked();
    account.SSL = ui->CheckBox2->isChecked();
    account.UseImplicitTLS = ui->CheckBox11->isChecked();
    account.UTF8 = ui->CheckBox3->isChecked();
    account.Do8Bit = ui->CheckBox10->isChecked();
    account.Fallback = ui->FallbackCheck->isChecked();
    // No selection (-1) is read as the first method.
    account.AuthMethod = TAuthMethod(std::max(0, ui->AuthMethodBox->currentIndex()));
    account.OAuthProvider = ui->OAuthProviderBox->currentData().toString();
    account.OAuthClientId = ui->OAuthClientIdBox->text();
    account.OAuthClientSecret = ui->OAuthClientSecretBox->text();
    account.OAuthTenant = ui->OAuthTenantBox->text();
    account.OAuthAuthUrl = ui->OAuthAuthUrlBox->text();
    account.OAuthTokenUrl = ui->OAuthTokenUrlBox->text();
    account.OAuthDeviceUrl = ui->OAuthDeviceUrlBox->text();
    account.OAuthScope = ui->OAuthScopeBox->text();
    // Taken from FShownRefreshToken, so a token cleared by an edit is dropped from the record on
    // commit.
    account.OAuthRefreshToken = FShownRefreshToken;
    account.TokenCommand = ui->TokenCommandBox->text();
}

PAccount TAccountPage::accountAt(int index) const
{
    // Out-of-range indices, -1 included, give null, which callers treat as no account.
    if (index < 0 || index >= int(FAccounts.size()))
        return nullptr;
    return FAccounts[index].get();
}

void TAccountPage::appendAccount(std::unique_ptr<TAccount> account)
{
    // The item and the record are added together, so the selector index equals the FAccounts
    // index.
    ui->ComboBox2->addItem(account->Name);
    FAccounts.push_back(std::move(account));
}

void TAccountPage::setToolbarState(bool modified, bool deleteEnabled)
{
    // Create is enabled only with no pending edits; Alter and Undo are enabled only when there are
    // pending edits.
    ui->ToolButton1->setEnabled(!modified);
    ui->ToolButton2->setEnabled(modified);
    ui->ToolButton3->setEnabled(modified);
    ui->ToolButton4->setEnabled(deleteEnabled);
}
