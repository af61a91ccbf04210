// Binds the uninstall dialog to the uninstall engine.
#pragma once

#include <memory>

#include "core/app/instance_lock.h"
#include "uninstall/dialog/uninstall_dlg.h"
#include "uninstall/ui_engine.h"

// The engine as the dialog sees it, and the dialog as the engine shows it.
class TXEngineDialog : public IXUninstallDlgEngine, public IXUninstallDialog {
 public:
  // `locks` tell whether the application runs; both must outlive the object.
  TXEngineDialog(TXCustomUninstallEngine& engine, IXInstanceLocks& locks);

  TXUninstallAppInfo AppInfo() override;
  TXUninstallProgressEvent GetProgress() override;
  void SetProgress(TXUninstallProgressEvent progress) override;
  bool IsApplicationRunning() override;
  void CloseApplication() override;
  bool Uninstall(bool cleanRunKeys) override;

  void ShowDialog() override { Result = Dialog.Execute(); }

  TXUninstallDialog Dialog;
  // The dialog's result of the last ShowDialog.
  int Result = 0;

 private:
  TXCustomUninstallEngine& Engine_;
  IXInstanceLocks& Locks_;
};

// The factory TXUninstallEngine takes: a dialog bound to the engine.
TXUninstallEngine::DialogFactory UninstallDialogFactory(IXInstanceLocks& locks);
