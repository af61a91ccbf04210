// The dialog's view of the uninstall engine.
#include "uninstall/dialog/engine_dialog.h"

// The dialog reports its own steps under kSectionTemp as a plain int; this check keeps that number
// equal to the temporary-files section, so the casts in GetProgress and SetProgress map it to the
// same section both ways.
static_assert(kSectionTemp == static_cast<int>(TXUISection::isTemp));

// Dialog is built over this object as its IXUninstallDlgEngine, so the form it shows reaches
// Engine_ only through the methods below.
TXEngineDialog::TXEngineDialog(TXCustomUninstallEngine& engine, IXInstanceLocks& locks)
    : Dialog(*this), Engine_(engine), Locks_(locks) {}

TXUninstallAppInfo TXEngineDialog::AppInfo() {
  TXUndo& undo = Engine_.Undo();
  // Only the undo log's first application entry is read; the colours and the header picture come
  // from the log's design, not from the entry.
  const TXUIAppItem& app = undo.FirstApp();
  TXUninstallAppInfo info;
  info.Title = app.Title;
  info.Folder = app.Folder;
  info.Mutex = app.Mutex;
  info.MutexTitle = app.MutexTitle;
  info.WndTitle = app.WndTitle;
  info.optCleanFolders = app.optCleanFolders;
  info.CleanFolders = app.CleanFolders.Lines;
  info.TopColor1 = undo.Design.TopColor1;
  info.FontColor = undo.Design.FontColor;
  info.ShadowColor = undo.Design.ShadowColor;
  // The picture goes over as raw bytes, which ApplyDesign decodes itself.
  info.TopImage = undo.Design.TopImage.Picture.Bytes();
  return info;
}

TXUninstallProgressEvent TXEngineDialog::GetProgress() {
  const TXUIProgressEvent& progress = Engine_.GetProgress();
  // An empty engine handler comes back empty rather than wrapped, so callers can still test it for
  // emptiness.
  if (!progress) return {};
  // The wrapper holds its own copy of the engine's handler and turns the int section back into a
  // TXUISection.
  return [progress](int section, int percent, const std::string& text) {
    progress(static_cast<TXUISection>(section), percent, text);
  };
}

void TXEngineDialog::SetProgress(TXUninstallProgressEvent progress) {
  // Clearing is passed on as an empty handler, so the engine sees no handler instead of a wrapper
  // around nothing.
  if (!progress) {
    Engine_.SetProgress({});
    return;
  }
  Engine_.SetProgress([progress](TXUISection section, int percent, const std::string& text) {
    progress(static_cast<int>(section), percent, text);
  });
}

bool TXEngineDialog::IsApplicationRunning() { return Engine_.IsApplicationRunning(Locks_); }
void TXEngineDialog::CloseApplication() { Engine_.CloseApplication(); }
bool TXEngineDialog::Uninstall(bool cleanRunKeys) { return Engine_.Uninstall(cleanRunKeys); }

TXUninstallEngine::DialogFactory UninstallDialogFactory(IXInstanceLocks& locks) {
  // The factory keeps `locks` by reference, so the locks must outlive every dialog it makes.
  return [&locks](TXCustomUninstallEngine& engine) -> std::unique_ptr<IXUninstallDialog> {
    return std::make_unique<TXEngineDialog>(engine, locks);
  };
}
