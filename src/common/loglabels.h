/*
 * Gives each error-log label one named constant, so every call site logs the same text. Each text
 * is a form or program class name, a dot and a member name. The constant is named after that
 * member, and most labels outside the send-mail window put Main, Test or Program in front, so that
 * equal member names in different windows stay apart. A constexpr QLatin1StringView holds its
 * Latin-1 text without allocating.
 */
#pragma once
#include <QLatin1StringView>

// The labels of error-log lines ("<label>:<text>"). They are texts of the log format,
// kept from the first version of the program so that existing logs and the tools that read
// them stay valid: never change one. A label names the handler that logged, not a dependency
// on that window.
namespace LogLabel {

// The send-mail window's labels: each constant's name is exactly the text after "TSendMailForm.",
// so AccountAlter logs as TSendMailForm.AccountAlter. They run in ASCII order, apart from
// CheckAccount and ShakeyeConditionChanged.
constexpr QLatin1StringView AccountAlter{"TSendMailForm.AccountAlter"};
constexpr QLatin1StringView AccountCreate{"TSendMailForm.AccountCreate"};
constexpr QLatin1StringView AccountDelete{"TSendMailForm.AccountDelete"};
constexpr QLatin1StringView AccountUndo{"TSendMailForm.AccountUndo"};
constexpr QLatin1StringView AddInfo{"TSendMailForm.AddInfo"};
constexpr QLatin1StringView AuthMethodBoxChange{"TSendMailForm.AuthMethodBoxChange"};
constexpr QLatin1StringView AutoStartCheckClick{"TSendMailForm.AutoStartCheckClick"};
// The digits in control-named labels such as Button10Click belong to the logged text; in ASCII
// order, Button10Click to Button16Click come before Button1Click.
constexpr QLatin1StringView Button10Click{"TSendMailForm.Button10Click"};
constexpr QLatin1StringView Button11Click{"TSendMailForm.Button11Click"};
constexpr QLatin1StringView Button14Click{"TSendMailForm.Button14Click"};
constexpr QLatin1StringView Button16Click{"TSendMailForm.Button16Click"};
constexpr QLatin1StringView Button1Click{"TSendMailForm.Button1Click"};
constexpr QLatin1StringView Button2Click{"TSendMailForm.Button2Click"};
constexpr QLatin1StringView Button3Click{"TSendMailForm.Button3Click"};
constexpr QLatin1StringView Button4Click{"TSendMailForm.Button4Click"};
constexpr QLatin1StringView Button5Click{"TSendMailForm.Button5Click"};
constexpr QLatin1StringView Button6Click{"TSendMailForm.Button6Click"};
constexpr QLatin1StringView Button7Click{"TSendMailForm.Button7Click"};
constexpr QLatin1StringView Button8Click{"TSendMailForm.Button8Click"};
constexpr QLatin1StringView Button9Click{"TSendMailForm.Button9Click"};
constexpr QLatin1StringView CheckBox13Click{"TSendMailForm.CheckBox13Click"};
constexpr QLatin1StringView CheckBox14Click{"TSendMailForm.CheckBox14Click"};
constexpr QLatin1StringView CheckBoxChanged{"TSendMailForm.CheckBoxChanged"};
constexpr QLatin1StringView ComboBox2CloseUp{"TSendMailForm.ComboBox2CloseUp"};
constexpr QLatin1StringView DataInEditChange{"TSendMailForm.DataInEditChange"};
// Destroy and FormDestroy are separate labels; ProgramDestroy and MainFormDestroy below are
// different texts again, under other class names.
constexpr QLatin1StringView Destroy{"TSendMailForm.Destroy"};
constexpr QLatin1StringView FeedApply{"TSendMailForm.FeedApply"};
constexpr QLatin1StringView FeedStatus{"TSendMailForm.FeedStatus"};
constexpr QLatin1StringView FormClose{"TSendMailForm.FormClose"};
constexpr QLatin1StringView FormDestroy{"TSendMailForm.FormDestroy"};
constexpr QLatin1StringView FormShow{"TSendMailForm.FormShow"};
constexpr QLatin1StringView LoadFromRec{"TSendMailForm.LoadFromRec"};
constexpr QLatin1StringView OAuthProviderBoxChange{"TSendMailForm.OAuthProviderBoxChange"};
constexpr QLatin1StringView OAuthToken{"TSendMailForm.OAuthToken"};
constexpr QLatin1StringView OnTimer{"TSendMailForm.OnTimer"};
constexpr QLatin1StringView ReadIni{"TSendMailForm.ReadIni"};
constexpr QLatin1StringView SaveToRec{"TSendMailForm.SaveToRec"};
constexpr QLatin1StringView SendEach{"TSendMailForm.SendEach"};
constexpr QLatin1StringView SendMail{"TSendMailForm.SendMail"};
constexpr QLatin1StringView CheckAccount{"TSendMailForm.CheckAccount"};
constexpr QLatin1StringView SendMailPortBoxChange{"TSendMailForm.SendMailPortBoxChange"};
constexpr QLatin1StringView SetPara{"TSendMailForm.SetPara"};
constexpr QLatin1StringView SignInButtonClick{"TSendMailForm.SignInButtonClick"};
constexpr QLatin1StringView ShakeyeConditionChanged{"TSendMailForm.ShakeyeConditionChanged"};
constexpr QLatin1StringView UpDown1ChangingEx{"TSendMailForm.UpDown1ChangingEx"};
constexpr QLatin1StringView UpDown2ChangingEx{"TSendMailForm.UpDown2ChangingEx"};
constexpr QLatin1StringView UpDown3ChangingEx{"TSendMailForm.UpDown3ChangingEx"};
constexpr QLatin1StringView WriteIni{"TSendMailForm.WriteIni"};

// The main window's labels: each constant is Main plus the text after "TRumblaMainForm.". So
// MainFormClose logs as TRumblaMainForm.FormClose, while FormClose above logs as
// TSendMailForm.FormClose, and the prefix keeps the two names apart in one namespace.
constexpr QLatin1StringView MainApplicationEvents1Minimize{"TRumblaMainForm.ApplicationEvents1Minimize"};
constexpr QLatin1StringView MainAutoStartClick{"TRumblaMainForm.AutoStartClick"};
constexpr QLatin1StringView MainCloseNow{"TRumblaMainForm.CloseNow"};
constexpr QLatin1StringView MainFormClose{"TRumblaMainForm.FormClose"};
constexpr QLatin1StringView MainFormCloseQuery{"TRumblaMainForm.FormCloseQuery"};
constexpr QLatin1StringView MainFormCreate{"TRumblaMainForm.FormCreate"};
constexpr QLatin1StringView MainFormDestroy{"TRumblaMainForm.FormDestroy"};
constexpr QLatin1StringView MainFormShow{"TRumblaMainForm.FormShow"};
constexpr QLatin1StringView MainTrayState{"TRumblaMainForm.TrayState"};
constexpr QLatin1StringView MainLoadAreaCode{"TRumblaMainForm.LoadAreaCode"};
// The underscore in MMF_Init is part of the logged text, and the constant keeps it.
constexpr QLatin1StringView MainMMF_Init{"TRumblaMainForm.MMF_Init"};
constexpr QLatin1StringView MainN1Click{"TRumblaMainForm.N1Click"};
constexpr QLatin1StringView MainPopupCondition{"TRumblaMainForm.PopupCondition"};
constexpr QLatin1StringView MainReceived{"TRumblaMainForm.Received"};
constexpr QLatin1StringView MainSendAreaCode{"TRumblaMainForm.SendAreaCode"};
constexpr QLatin1StringView MainShowNow{"TRumblaMainForm.ShowNow"};
constexpr QLatin1StringView MainTestSend{"TRumblaMainForm.TestSend"};

// The test window's labels put Test in front: TestButton1Click logs as
// TRumblaTestForm.Button1Click, a different line from Button1Click's TSendMailForm.Button1Click.
constexpr QLatin1StringView TestButton1Click{"TRumblaTestForm.Button1Click"};
constexpr QLatin1StringView TestButton2Click{"TRumblaTestForm.Button2Click"};
constexpr QLatin1StringView TestButton3Click{"TRumblaTestForm.Button3Click"};
constexpr QLatin1StringView TestCheckBox2Click{"TRumblaTestForm.CheckBox2Click"};
constexpr QLatin1StringView TestTimer1Timer{"TRumblaTestForm.Timer1Timer"};

// Most of the program's labels put Program in front, but FeedChild does not. It still logs as
// TRumblaProgram.FeedChild, not under TSendMailForm like FeedApply and FeedStatus.
constexpr QLatin1StringView ProgramDestroy{"TRumblaProgram.Destroy"};
constexpr QLatin1StringView FeedChild{"TRumblaProgram.FeedChild"};
constexpr QLatin1StringView ProgramLoadTranslation{"TRumblaProgram.LoadTranslation"};
constexpr QLatin1StringView ProgramStart{"TRumblaProgram.Start"};

// Prefix of the labels made from a control's objectName ("TSendMailForm.<name>Click").
constexpr QLatin1StringView SendMailFormPrefix{"TSendMailForm."};

} // namespace LogLabel
