// The uninstaller's start: packs registered, engine created, its run scheduled.
#include "apps/unwinder/unwinder_app.h"

#include <QApplication>
#include <QEventLoop>

#include "apps/unwinder/lang/unwinder_lang.h"
#include "core/language/app_wizard.h"
#include "core/language/lg.h"
#include "platform/app_services.h"
#include "toolkit/file_dialogs.h"
#include "toolkit/message_box.h"
#include "toolkit/qt_main_waker.h"
#include "uninstall/dialog/engine_dialog.h"

namespace {

// The engine's view of the language packs and of the windows.
class TXUnwinderHost : public IXUIEngineHost {
 public:
  // Holds the wizard by reference; both are locals of RunUnwinder, and the host dies first.
  explicit TXUnwinderHost(TXAppWizard& wizard) : Wizard_(wizard) {}

  std::string LanguageText(uint32_t id) override { return CurrentLanguage().GetText(id); }
  uint32_t CurrentLanguageID() override { return CurrentLanguage().CurrentLgID(); }
  bool SelectLanguageID(uint32_t id) override {
    // An id that is not registered returns false without changing the current language.
    return Wizard_.Languages().FindLgID(id) != nullptr && Wizard_.SelectLanguageID(id);
  }
  void SelectFirstLanguage() override { Wizard_.SelectLanguage(0); }
  std::optional<std::string> AskLogFile(const std::string& filter, const std::string& mask,
                                        const std::string& folder) override {
    TXFileDialogOptions options;
    options.Title = CurrentLanguage().GetText("$8100112C"_tx);
    // The description and the mask are joined as "filter|mask"; the folder is passed as the
    // initial file name.
    options.Filter = filter + "|" + mask;
    options.FileName = folder;
    return OpenFileDialog(nullptr, options);
  }
  void ShowError(const std::string& text, const std::string& caption) override {
    // The message box has no parent, because the main form is never shown.
    MessageBox(nullptr, caption, text, TXMsgIcon::miError, TXMsgButtons::mbOK);
  }

 private:
  TXAppWizard& Wizard_;
};

}  // namespace

int RunUnwinder(int argc, const char* const* argv, const std::function<void(TXUninstallEngine&)>& beforeRun) {
  TXQtMainWaker waker;
  TXPlatformApp services(waker, argc, argv);
  // The main form is never shown; message windows take this title.
  services.App().SetTitle("Uninstall");

  TXAppWizard wizard;
  // Set before the packs are added so they match application 112, version 500. Index 0 is the
  // first pack added, English.
  wizard.AppID = 112;
  wizard.AppVer = 500;
  wizard.AddLanguage(UnwinderLgEnStream().Data.DataStream);
  wizard.AddLanguage(UnwinderLgHrStream().Data.DataStream);
  wizard.SelectLanguage(0);

  TXUnwinderHost host(wizard);
  TXOwned<TXUninstallEngine> engine = Make<TXUninstallEngine>(&host, UninstallDialogFactory(services.Locks()));
  QEventLoop loop;
  // The status stays 1 unless OnTerminateApp reports success.
  int exitCode = 1;
  engine->TerminateAfterRun = true;
  engine->OnTerminateApp = [&](bool ok) {
    exitCode = ok ? 0 : 1;
    loop.quit();
  };
  if (beforeRun) beforeRun(*engine);
  // Delayed 50 ms so the run starts only once loop.exec is running, and the termination callback's
  // quit ends that loop.
  services.Core().CallLater(50, [&] { engine->EngineRun(); });
  loop.exec();
  return exitCode;
}
