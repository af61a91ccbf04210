// The recovery wizard's pages: what each shows, checks and starts, and where it leads.
#pragma once

#include <cstdint>

#include "recovery/wizard/dr_page_state.h"

// Recovery bases: the behaviour every program built on the recovery engine shares.

class TXDRWelcomeWizardPageState : public TXDRWizardPageState {
 public:
  // The constructor takes the owner observable and the control; TXLyxViewGear::AddPage builds each
  // state through Make<S>(Engine, frame), so these two arguments are the engine and the page's
  // frame.
  TXDRWelcomeWizardPageState(IXObservable* owner, TXControl* control);
  void Enter(TXLyxPageID fromPage) override;
  TXLyxPageID GetNextPage() override;
  // toPage is a non-const reference, so an override can both answer and write a page id for the
  // caller.
  bool CanCancel(TXLyxPageID& toPage) override;
  // Welcome, action and drive states return true here. The image-file, image-file finish,
  // file-types, scanning, images, restoring and finish states leave CanCloseDirectly to the base.
  bool CanCloseDirectly() override { return true; }
};

class TXDRActionWizardPageState : public TXDRWizardPageState {
 public:
  TXDRActionWizardPageState(IXObservable* owner, TXControl* control);
  // The action the frame reported last.
  uint8_t SelectedAction = 0;
  void Enter(TXLyxPageID fromPage) override;
  // Among the states declared here, only the action and drive bases take frame notifications
  // through this override.
  void HandleControlNotification(IXNotification& notification) override;
  TXLyxPageID GetNextPage() override;
  bool CanCancel(TXLyxPageID& toPage) override;
  bool CanCloseDirectly() override { return true; }
};

class TXDRDiskWizardPageState : public TXDRWizardPageState {
 public:
  // The disk base alone takes its page id and the next page as arguments, so one class can stand
  // behind more than one page. The two product drive pages derive from it, and their two-argument
  // constructors must supply both ids themselves.
  TXDRDiskWizardPageState(IXObservable* owner, TXControl* control, TXLyxPageID id, TXLyxPageID next);
  // The invalid flag of the drive the frame reported last.
  bool DiskInvalid = true;
  void Enter(TXLyxPageID fromPage) override;
  void HandleControlNotification(IXNotification& notification) override;
  bool CanCancel(TXLyxPageID& toPage) override;
  bool CanCloseDirectly() override { return true; }
};

class TXDRImageFileWizardPageState : public TXDRWizardPageState {
 public:
  TXDRImageFileWizardPageState(IXObservable* owner, TXControl* control);
  void Enter(TXLyxPageID fromPage) override;
  // The image-file and image-file finish states both override InitData and are both added over
  // ImageFileFrm. The scanning state and the preview images state do the same over ImagesFrm.
  void InitData(IXNotification& notification) override;
  void Entered() override;
  bool CanCancel(TXLyxPageID& toPage) override;
};

class TXDRImageFileFinishWizardPageState : public TXDRWizardPageState {
 public:
  TXDRImageFileFinishWizardPageState(IXObservable* owner, TXControl* control);
  void Enter(TXLyxPageID fromPage) override;
  void InitData(IXNotification& notification) override;
  bool CanCancel(TXLyxPageID& toPage) override;
};

class TXDRFileTypesWizardPageState : public TXDRWizardPageState {
 public:
  TXDRFileTypesWizardPageState(IXObservable* owner, TXControl* control);
  void Enter(TXLyxPageID fromPage) override;
  bool CanCancel(TXLyxPageID& toPage) override;
};

class TXDRScanningWizardPageState : public TXDRWizardPageState {
 public:
  TXDRScanningWizardPageState(IXObservable* owner, TXControl* control);
  void Enter(TXLyxPageID fromPage) override;
  void InitData(IXNotification& notification) override;
  void Entered() override;
  bool CanCancel(TXLyxPageID& toPage) override;
  // Only the scanning and images bases answer true here, and so do the classes derived from them.
  bool CanResize() override { return true; }
};

class TXDRImagesWizardPageState : public TXDRWizardPageState {
 public:
  TXDRImagesWizardPageState(IXObservable* owner, TXControl* control);
  void Enter(TXLyxPageID fromPage) override;
  void Entered() override;
  TXLyxPageID GetNextPage() override;
  bool CanCancel(TXLyxPageID& toPage) override;
  bool CanResize() override { return true; }
};

// Inherits the images state's constructor, Enter, Entered, GetNextPage, CanCancel and CanResize;
// InitData is the only thing it adds.
class TXDRImagesPreviewWizardPageState : public TXDRImagesWizardPageState {
 public:
  using TXDRImagesWizardPageState::TXDRImagesWizardPageState;
  void InitData(IXNotification& notification) override;
};

class TXDRRestoringWizardPageState : public TXDRWizardPageState {
 public:
  TXDRRestoringWizardPageState(IXObservable* owner, TXControl* control);
  void Enter(TXLyxPageID fromPage) override;
  void Entered() override;
  bool CanCancel(TXLyxPageID& toPage) override;
};

class TXDRFinishWizardPageState : public TXDRWizardPageState {
 public:
  TXDRFinishWizardPageState(IXObservable* owner, TXControl* control);
  void Enter(TXLyxPageID fromPage) override;
  bool CanCancel(TXLyxPageID& toPage) override;
};

// The product's pages.

class TXLyxWelcomeWizardPageState : public TXDRWelcomeWizardPageState {
 public:
  using TXDRWelcomeWizardPageState::TXDRWelcomeWizardPageState;
};

// The product classes that only inherit constructors add no behaviour. They give AddPage<S> one
// distinct type for each page.
class TXLyxActionWizardPageState : public TXDRActionWizardPageState {
 public:
  using TXDRActionWizardPageState::TXDRActionWizardPageState;
};

// The drive page of the restore roads; in typical mode its Next starts the scan.
class TXLyxDiskWizardPageState : public TXDRDiskWizardPageState {
 public:
  // Takes no id or next page, so it must pass both to the disk base itself.
  TXLyxDiskWizardPageState(IXObservable* owner, TXControl* control);
  void Enter(TXLyxPageID fromPage) override;
  // This is the only state in this header that overrides GetPrevPage.
  TXLyxPageID GetPrevPage() override;
  TXLyxPageID GetNextPage() override;
};

// The drive page of the card-image road: an unreadable drive cannot be imaged.
class TXLyxImageFileDiskWizardPageState : public TXDRDiskWizardPageState {
 public:
  TXLyxImageFileDiskWizardPageState(IXObservable* owner, TXControl* control);
  // Overrides only GetNextPage; Enter, HandleControlNotification and CanCancel come from the disk
  // base.
  TXLyxPageID GetNextPage() override;
};

class TXLyxImageFileWizardPageState : public TXDRImageFileWizardPageState {
 public:
  using TXDRImageFileWizardPageState::TXDRImageFileWizardPageState;
};

class TXLyxImageFileFinishWizardPageState : public TXDRImageFileFinishWizardPageState {
 public:
  using TXDRImageFileFinishWizardPageState::TXDRImageFileFinishWizardPageState;
};

class TXLyxFileTypesWizardPageState : public TXDRFileTypesWizardPageState {
 public:
  using TXDRFileTypesWizardPageState::TXDRFileTypesWizardPageState;
};

class TXLyxScanningWizardPageState : public TXDRScanningWizardPageState {
 public:
  using TXDRScanningWizardPageState::TXDRScanningWizardPageState;
};

class TXLyxImagesWizardPageState : public TXDRImagesPreviewWizardPageState {
 public:
  using TXDRImagesPreviewWizardPageState::TXDRImagesPreviewWizardPageState;
};

class TXLyxRestoringWizardPageState : public TXDRRestoringWizardPageState {
 public:
  using TXDRRestoringWizardPageState::TXDRRestoringWizardPageState;
};

class TXLyxFinishWizardPageState : public TXDRFinishWizardPageState {
 public:
  using TXDRFinishWizardPageState::TXDRFinishWizardPageState;
};

// The literal message of the found-files page.
inline constexpr const char* kSelectFileMessage = "Please select at least one file to restore!";

// Where the wizard goes when background work named `operation` ended with `code`; wpNone
// with `next` true means Next. `disconnected` is set when the user must be told the card
// went away.
struct TXWorkEndMove {
  // With all three defaults, a move goes nowhere and tells the user nothing.
  TXLyxPageID GoTo = TXLyxPageID::wpNone;
  // ThreadTerminated checks Next first, so when Next is true GoTo is ignored.
  bool Next = false;
  // ThreadTerminated acts on this before moving, so the disconnect dialog comes up on the page
  // being left.
  bool Disconnected = false;
};
// TXLyxViewGear::ThreadTerminated passes the ended thread's Name and Result.Code.
TXWorkEndMove WorkEndMove(const std::string& operation, int32_t code);
