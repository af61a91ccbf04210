// The view gears of the recovery program: the icon lists, and the wizard built on assembly.
#pragma once

#include <QImage>
#include <QSize>
#include <memory>
#include <vector>

#include "recovery/engine/view_gear.h"
#include "recovery/wizard/lyx_frm.h"
#include "recovery/wizard/lyx_page_states.h"
#include "recovery/wizard/wizard_ui.h"

class TXDRActionFrm;
class TXDRDiskFrm;
class TXDRFileTypesFrm;
class TXDRFinishFrm;
class TXDRImageFileFrm;
class TXDRImagesFrm;
class TXDRRestoringFrm;
class TXDRWelcomeFrm;

// Builds the two icon lists in the order of IconTypes.
class TXDRVCLViewGear : public TXDRViewGear {
 public:
  // Thumbnails of found pictures, 72 by 72 at 96 pixels per inch.
  QSize ThumbnailSize{72, 72};
  // 22 by 16, and the thumbnail size; one entry per IconTypes entry.
  std::vector<QImage> SmallIcons, LargeIcons;

  void Assemble(IXNotification& n) override;
  // Rebuilds both lists for `pixelsPerInch`.
  void BuildIconLists(int pixelsPerInch);
};

class TXLyxViewGear : public TXDRVCLViewGear, public IXLyxWizardUI {
 public:
  TXLyxViewGear();

  void Assemble(IXNotification& n) override;

  TXLyxWizardPageGear& PageGear() { return *PageGear_; }
  TXLyxFrm& Window() { return Dialog_->Window(); }
  // The current page's id; wpNone before assembly.
  TXLyxPageID CurrentPage() const;

  // The frames, owned here; the window only shows them.
  TXOwned<TXDRWelcomeFrm> WelcomeFrm;
  TXOwned<TXDRActionFrm> ActionFrm;
  TXOwned<TXDRDiskFrm> DiskFrm;
  TXOwned<TXDRImageFileFrm> ImageFileFrm;
  TXOwned<TXDRFileTypesFrm> FileTypesFrm;
  TXOwned<TXDRImagesFrm> ImagesFrm;
  TXOwned<TXDRRestoringFrm> RestoringFrm;
  TXOwned<TXDRFinishFrm> FinishFrm;

  // IXLyxWizardUI
  void ShowMessage(const std::string& text, TXLyxMsgIcon icon) override;
  bool AskStop(const std::string& text) override;
  bool AskExit(const std::string& text, const std::string& checkBoxText) override;
  bool SaveImageFile(std::string& fileName) override;
  bool OpenImageFile(std::string& fileName) override;
  std::string SelectRestoreFolder() override;
  bool CheckDiskAndRestoreFolder(const std::string& sourceDrive, int64_t size, const std::string& folder) override;
  void DiskDisconnected() override;
  void SetNormalSize() override;
  void Maximize() override;
  void CloseMainWindow() override;
  void TerminateApplication() override;

  // Called when the user chose to leave the program from the found-files page.
  std::function<void()> OnTerminateApplication;

 protected:
  void BeginDestruction() override;

 private:
  void Relay(IXNotification& n) { Notify(n); }
  void ThreadTerminated(IXNotification& n);
  template <class S, class F>
  S& AddPage(F* frame);
  template <class S, class F>
  S& AddPage(F* frame, TXOwned<S> state);

  TXOwned<TXLyxWizardPageGear> PageGear_;
  std::unique_ptr<TXLyxDialog> Dialog_;
};
