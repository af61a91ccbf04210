// The recovery program's main data module: language, settings, engine and the program's
// standard dialogs (about, licence, help).
#pragma once

#include <QDialog>
#include <memory>

#include "core/language/app_wizard.h"
#include "platform/app_services.h"
#include "platform/registry_store.h"
#include "recovery/engine/dr_engine.h"
#include "recovery/engine/lyx_ini.h"

class TXLyxViewGear;
class TXLyxFrm;
class QTextBrowser;
class QLabel;

// Action ids of the program's links and buttons.
inline constexpr int32_t actLicense = -230;
inline constexpr int32_t actSupport = -220;
inline constexpr int32_t actNews = -210;

// A dialog that shows one Markdown document of the language pack.
class TXTextViewerDlg : public QDialog {
 public:
  explicit TXTextViewerDlg(QWidget* parent = nullptr);
  // Shows the pack's document `name`; an unknown one leaves the viewer empty.
  void SetDocument(const char* name);
  QTextBrowser* Text;
};

// The about dialog; its links raise their actions on the application engine.
class TXAboutDlg : public QDialog {
 public:
  TXAboutDlg(IXObservable& appEngine, QWidget* parent = nullptr);
  // Builds the content in the current language.
  void Localize();
  QLabel* Content;

 private:
  IXObservable& AppEngine_;
};

class TUniQ {
 public:
  TUniQ(TXPlatformApp& services, IXMainWaker& waker);
  ~TUniQ();
  TUniQ(const TUniQ&) = delete;
  TUniQ& operator=(const TUniQ&) = delete;

  TXLyxIni& Ini() { return *Ini_; }
  TXLyxEngine& Engine() { return *Engine_; }
  TXLyxViewGear& ViewGear();
  TXLyxFrm& MainWindow();
  TXAboutDlg& AboutDlg() { return *AboutDlg_; }
  TXTextViewerDlg& LicenseDlg() { return *LicenseDlg_; }
  TXTextViewerDlg& HelpDlg() { return *HelpDlg_; }
  // Where the support link leads.
  static std::string SupportAddress();

  // The application engine's actions: about, help, licence, support.
  void HandleAction(IXNotification& n);
  void Localize();

 private:
  void ShowDialog(QDialog& dialog);

  TXPlatformApp& Services_;
  TXAppWizard AppWiz_;
  std::unique_ptr<TXRegistryStore> Store_;
  TXOwned<TXLyxIni> Ini_;
  TXOwned<TXLyxEngine> Engine_;
  std::unique_ptr<TXAboutDlg> AboutDlg_;
  std::unique_ptr<TXTextViewerDlg> LicenseDlg_;
  std::unique_ptr<TXTextViewerDlg> HelpDlg_;
};
