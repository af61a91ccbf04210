// The recovery wizard's pages.
#include "recovery/wizard/lyx_page_states.h"

#include "core/language/text_id.h"
#include "core/object/aspects.h"
#include "core/wizard/wizard_aspects.h"
#include "platform/block_medium.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/wizard/page_data_aspects.h"

namespace {

using P = TXLyxPageID;

constexpr TXTextID txtStart = "$81005E3F"_tx;
constexpr TXTextID txtExit = "$81008C1F"_tx;
constexpr TXTextID txtStop = "$81002A49"_tx;
constexpr TXTextID txtFinish = "$810048F4"_tx;
constexpr TXTextID txtRestore = "$8100BF5C"_tx;
constexpr TXTextID txtReading = "$8100503A"_tx;

// The drive a finished run may have left open; only while no thread reads it.
void ReleaseDrive(TXDREngine* engine) {
  // A null engine is ignored; the data is cleared only while the worker gear has no thread.
  if (engine != nullptr && engine->WorkerGear().Thread() == nullptr) engine->WorkerGear().Data->Clear();
}

// Sends a counted notification of aspect A, with `value` in it and this page as the sender, to the
// page's observers. The InitData overrides use it to set the mode of the frames that listen.
template <class A>
void RaiseValue(TXObservable& page, uint8_t value) {
  auto n = NewNotification<A>(TXCountMode::cmCounted, &page);
  n->GetAspect()->Value = value;
  page.Notify(*n);
}

}  // namespace

// Maps an operation that has ended, and its result code, to where the wizard goes next. For a
// scan, a code of 2 or more returns to the drive page and any lower code stays (wpNone). For a
// restore, a code of 2 or more returns to the found-files page. An image-file run always stays,
// and an unknown operation gets the default value.
TXWorkEndMove WorkEndMove(const std::string& operation, int32_t code) {
  if (operation == "Scan" || operation == "DeepScan")
    return code >= 2 ? TXWorkEndMove{P::wpDisk, false, true} : TXWorkEndMove{P::wpNone, true, false};
  if (operation == "Restore")
    return code >= 2 ? TXWorkEndMove{P::wpImages, false, true} : TXWorkEndMove{P::wpNone, true, false};
  if (operation == "ImageFile") return {P::wpNone, true, false};
  return {};
}

// Welcome

TXDRWelcomeWizardPageState::TXDRWelcomeWizardPageState(IXObservable* owner, TXControl* control)
    : TXDRWizardPageState(owner, control) {
  PageID = P::wpWelcome;
  NextPage = P::wpAction;
}

void TXDRWelcomeWizardPageState::Enter(TXLyxPageID) {
  SetHeader(kLyxAppTitle, false);
  HidePrevButton();
  SetNextButton(txtStart, true);
  SetCancelButton(txtExit);
  SetControl("Mode", {}, true, true);
}

TXLyxPageID TXDRWelcomeWizardPageState::GetNextPage() {
  // In typical mode the action page is skipped.
  if (AdvancedMode()) return P::wpAction;
  // 0 is the Action value that the action page sends to the drive page, so a choice left from an
  // earlier advanced run does not carry over.
  if (Engine != nullptr) Engine->DataGear().Action = 0;
  return P::wpDisk;
}

bool TXDRWelcomeWizardPageState::CanCancel(TXLyxPageID&) {
  // Closing the main window is how the welcome page cancels, and cancelling is always allowed.
  if (UI != nullptr) UI->CloseMainWindow();
  return true;
}

// Action

TXDRActionWizardPageState::TXDRActionWizardPageState(IXObservable* owner, TXControl* control)
    : TXDRWizardPageState(owner, control) {
  PageID = P::wpAction;
  PrevPage = P::wpWelcome;
  NextPage = P::wpDisk;
}

void TXDRActionWizardPageState::Enter(TXLyxPageID) {
  SetHeader("$81003AF5"_tx, "", false);
  HideMode();
  ShowPrevButton();
  ShowNextButton();
  ShowCancelButton();
  if (UI != nullptr) UI->SetNormalSize();
  ReleaseDrive(Engine);
}

void TXDRActionWizardPageState::HandleControlNotification(IXNotification& notification) {
  if (const auto* action = dynamic_cast<const TXDRSelectedActionAspect*>(notification.GetAspect())) {
    SelectedAction = action->Action;
    if (Engine != nullptr) Engine->DataGear().Action = action->Action;
    // Action 1 goes to the image-file drive page, 2 to the file types page, and any other value to
    // the drive page.
    NextPage = action->Action == 1 ? P::wpImageFileDisk : action->Action == 2 ? P::wpFileTypes : P::wpDisk;
  }
  TXDRWizardPageState::HandleControlNotification(notification);
}

TXLyxPageID TXDRActionWizardPageState::GetNextPage() {
  if (SelectedAction != 1 && SelectedAction != 2) return NextPage;
  if (UI == nullptr || Engine == nullptr) return P::wpAction;
  std::string name = Engine->DataGear().ImageFileName;
  // Action 1 asks where to save a new image and 2 asks which one to open, both starting from the
  // stored name. If the user declines, or the UI or engine is null, the wizard stays on the action
  // page; only an accepted name is stored.
  const bool accepted = SelectedAction == 1 ? UI->SaveImageFile(name) : UI->OpenImageFile(name);
  if (!accepted) return P::wpAction;
  Engine->DataGear().ImageFileName = name;
  return NextPage;
}

bool TXDRActionWizardPageState::CanCancel(TXLyxPageID& toPage) {
  toPage = P::wpWelcome;
  return true;
}

// Drive

TXDRDiskWizardPageState::TXDRDiskWizardPageState(IXObservable* owner, TXControl* control, TXLyxPageID id,
                                                 TXLyxPageID next)
    : TXDRWizardPageState(owner, control) {
  // Both drive pages share this class; only the page id and the following page differ.
  PageID = id;
  PrevPage = P::wpAction;
  NextPage = next;
}

void TXDRDiskWizardPageState::Enter(TXLyxPageID) {
  SetHeader("$81004BE2"_tx, "", false);
  HideMode();
  ShowPrevButton();
  ShowNextButton();
  ShowCancelButton();
  if (UI != nullptr) UI->SetNormalSize();
  ReleaseDrive(Engine);
}

void TXDRDiskWizardPageState::HandleControlNotification(IXNotification& notification) {
  // DiskInvalid is read when the user leaves the image-file drive page.
  if (const auto* disk = dynamic_cast<const TXDiskAspect*>(notification.GetAspect())) DiskInvalid = disk->Unusable != 0;
  TXDRWizardPageState::HandleControlNotification(notification);
}

bool TXDRDiskWizardPageState::CanCancel(TXLyxPageID& toPage) {
  toPage = P::wpWelcome;
  return true;
}

TXLyxDiskWizardPageState::TXLyxDiskWizardPageState(IXObservable* owner, TXControl* control)
    : TXDRDiskWizardPageState(owner, control, P::wpDisk, P::wpFileTypes) {}

void TXLyxDiskWizardPageState::Enter(TXLyxPageID fromPage) {
  TXDRDiskWizardPageState::Enter(fromPage);
  // In typical mode Next starts the scan.
  if (!AdvancedMode()) SetNextButton(txtStart, true);
}

// Both directions follow the mode at the moment of the call, not the stored PrevPage and NextPage.
TXLyxPageID TXLyxDiskWizardPageState::GetPrevPage() { return AdvancedMode() ? P::wpAction : P::wpWelcome; }
TXLyxPageID TXLyxDiskWizardPageState::GetNextPage() { return AdvancedMode() ? P::wpFileTypes : P::wpScanning; }

TXLyxImageFileDiskWizardPageState::TXLyxImageFileDiskWizardPageState(IXObservable* owner, TXControl* control)
    : TXDRDiskWizardPageState(owner, control, P::wpImageFileDisk, P::wpImageFile) {}

TXLyxPageID TXLyxImageFileDiskWizardPageState::GetNextPage() {
  if (DiskInvalid) {
    if (UI != nullptr) UI->ShowMessage(Text("$8600EA2F"_tx), TXLyxMsgIcon::liExclamation);
    // Returning PageID keeps the wizard on this page once the message is shown.
    return PageID;
  }
  // The image file must not be written onto the card it copies.
  if (Engine != nullptr && IsOnMediumOf(Engine->DataGear().ImageFileName, Engine->DataGear().DiskName())) {
    if (UI != nullptr)
      UI->ShowMessage(Text("$860092E4"_tx) + "\n" + Text("$8600CFB0"_tx), TXLyxMsgIcon::liExclamation);
    return PageID;
  }
  return NextPage;
}

// Card image file

TXDRImageFileWizardPageState::TXDRImageFileWizardPageState(IXObservable* owner, TXControl* control)
    : TXDRWizardPageState(owner, control) {
  PageID = P::wpImageFile;
  NextPage = P::wpImageFileFinish;
}

void TXDRImageFileWizardPageState::Enter(TXLyxPageID) {
  SetHeader(txtReading, "...", true);
  ShowOnlyCancel(txtStop);
  // The log is cleared here, before Entered starts the image run, so it holds only the new run's
  // lines.
  Raise<TXLogClearAspect>();
}

void TXDRImageFileWizardPageState::InitData(IXNotification& notification) {
  TXDRWizardPageState::InitData(notification);
  // This page sends 0 and the finish page sends 1 to the frames listening for the save aspect.
  RaiseValue<TXDRDialogInitPageDataSaveAspect>(*this, 0);
}

void TXDRImageFileWizardPageState::Entered() { Raise<TXDRActionImageFile>(); }

bool TXDRImageFileWizardPageState::CanCancel(TXLyxPageID&) {
  // With no UI, cancelling is refused; otherwise it needs the user's confirmation.
  return UI != nullptr && UI->AskStop(Text("$86004670"_tx));
}

TXDRImageFileFinishWizardPageState::TXDRImageFileFinishWizardPageState(IXObservable* owner, TXControl* control)
    : TXDRWizardPageState(owner, control) {
  PageID = P::wpImageFileFinish;
}

void TXDRImageFileFinishWizardPageState::Enter(TXLyxPageID) {
  const int32_t code = Engine != nullptr ? Engine->DataGear().ImageFileResult.Code : 0;
  // Codes 0 and 1 each have their own header and every other code shares a third; with a null
  // engine the code counts as 0.
  SetHeader(code == 0 ? "$8100D967"_tx : code == 1 ? "$81009D8E"_tx : "$810077C6"_tx, "!", false);
  ShowOnlyCancel(txtFinish);
}

void TXDRImageFileFinishWizardPageState::InitData(IXNotification& notification) {
  TXDRWizardPageState::InitData(notification);
  RaiseValue<TXDRDialogInitPageDataSaveAspect>(*this, 1);
}

bool TXDRImageFileFinishWizardPageState::CanCancel(TXLyxPageID& toPage) {
  toPage = P::wpWelcome;
  return true;
}

// File types

TXDRFileTypesWizardPageState::TXDRFileTypesWizardPageState(IXObservable* owner, TXControl* control)
    : TXDRWizardPageState(owner, control) {
  PageID = P::wpFileTypes;
  NextPage = P::wpScanning;
}

void TXDRFileTypesWizardPageState::Enter(TXLyxPageID fromPage) {
  // Back returns to wherever the user came from.
  PrevPage = fromPage;
  SetHeader("$8100EE89"_tx, "", false);
  HideMode();
  ShowPrevButton();
  SetNextButton(txtStart, true);
  ShowCancelButton();
}

bool TXDRFileTypesWizardPageState::CanCancel(TXLyxPageID& toPage) {
  toPage = P::wpWelcome;
  return true;
}

// Scanning

TXDRScanningWizardPageState::TXDRScanningWizardPageState(IXObservable* owner, TXControl* control)
    : TXDRWizardPageState(owner, control) {
  PageID = P::wpScanning;
  NextPage = P::wpImages;
}

void TXDRScanningWizardPageState::Enter(TXLyxPageID) {
  SetHeader(txtReading, "...", true);
  ShowOnlyCancel(txtStop);
  // The shared found-files frame clears itself.
  Raise<TXDialogInitDataAspect>();
}

void TXDRScanningWizardPageState::InitData(IXNotification& notification) {
  TXDRWizardPageState::InitData(notification);
  // 0 hides the found-files preview while scanning; the preview variant of the found-files page
  // sends 1.
  RaiseValue<TXDRDialogInitPageDataPreviewAspect>(*this, 0);
}

void TXDRScanningWizardPageState::Entered() {
  if (UI != nullptr) UI->Maximize();
  // The window is maximised first, and then the deep scan starts.
  Raise<TXDRActionDeepScan>();
}

bool TXDRScanningWizardPageState::CanCancel(TXLyxPageID&) {
  return UI != nullptr && UI->AskStop(Text("$860069E4"_tx));
}

// Found files

TXDRImagesWizardPageState::TXDRImagesWizardPageState(IXObservable* owner, TXControl* control)
    : TXDRWizardPageState(owner, control) {
  PageID = P::wpImages;
  PrevPage = P::wpAction;
  NextPage = P::wpRestoring;
}

void TXDRImagesWizardPageState::Enter(TXLyxPageID) {
  const int32_t code = Engine != nullptr ? Engine->DataGear().ScanResult.Code : 0;
  SetHeader(code == 0 ? "$810067CC"_tx : "$8100C3DA"_tx, "", false);
  HideMode();
  HidePrevButton();
  SetNextButton(txtRestore, true);
  SetCancelButton(txtExit);
}

void TXDRImagesWizardPageState::Entered() {
  // This runs only when the scan found no files: the hook runs if one is set, then the wizard
  // moves back.
  if (Engine == nullptr || Engine->DataGear().Files.Count() > 0) return;
  if (Engine->NothingFoundHook) Engine->NothingFoundHook();
  Raise<TXActionPreviousAspect>();
}

TXLyxPageID TXDRImagesWizardPageState::GetNextPage() {
  if (Engine == nullptr || UI == nullptr) return PageID;
  TXDRDataGear& data = Engine->DataGear();
  // For the image-file action the drive name passed on is empty.
  const std::string drive = data.Action == kActionImageFile ? std::string() : data.DiskName();
  int64_t total = 0;
  bool any = false;
  for (const auto& f : data.Files) {
    if (!f->Selected) continue;
    any = true;
    total += f->Size();
  }
  if (!any) {
    UI->ShowMessage(kSelectFileMessage, TXLyxMsgIcon::liExclamation);
    return PageID;
  }
  const std::string folder = UI->SelectRestoreFolder();
  // An empty folder choice, or a failed check, keeps the wizard on this page; the folder is stored
  // only on success.
  if (folder.empty() || !UI->CheckDiskAndRestoreFolder(drive, total, folder)) return PageID;
  data.RestoreFolder = folder;
  return P::wpRestoring;
}

bool TXDRImagesWizardPageState::CanCancel(TXLyxPageID&) {
  // The application is ended only if the user confirms; otherwise, or with no UI, the page stays.
  if (UI == nullptr || !UI->AskExit(Text("$8600E1DA"_tx), Text("$82004822"_tx))) return false;
  UI->TerminateApplication();
  return true;
}

void TXDRImagesPreviewWizardPageState::InitData(IXNotification& notification) {
  TXDRImagesWizardPageState::InitData(notification);
  // This is the same as the found-files page, except that 1 turns the preview panel on.
  RaiseValue<TXDRDialogInitPageDataPreviewAspect>(*this, 1);
}

// Restoring

TXDRRestoringWizardPageState::TXDRRestoringWizardPageState(IXObservable* owner, TXControl* control)
    : TXDRWizardPageState(owner, control) {
  PageID = P::wpRestoring;
  NextPage = P::wpFinish;
}

void TXDRRestoringWizardPageState::Enter(TXLyxPageID) {
  SetHeader("$8100D382"_tx, "...", true);
  HideMode();
  HidePrevButton();
  HideNextButton();
  ShowCancelButton();
  if (UI != nullptr) UI->SetNormalSize();
}

// Restoring starts only once the page is shown.
void TXDRRestoringWizardPageState::Entered() { Raise<TXDRActionRestoreFiles>(); }

bool TXDRRestoringWizardPageState::CanCancel(TXLyxPageID&) {
  return UI != nullptr && UI->AskStop(Text("$86004670"_tx));
}

// Finish

TXDRFinishWizardPageState::TXDRFinishWizardPageState(IXObservable* owner, TXControl* control)
    : TXDRWizardPageState(owner, control) {
  PageID = P::wpFinish;
}

void TXDRFinishWizardPageState::Enter(TXLyxPageID) {
  const int32_t code = Engine != nullptr ? Engine->DataGear().RestoreResult.Code : 0;
  // With a null engine the code counts as 0.
  SetHeader(code == 0 ? "$81006FF9"_tx : "$810094F2"_tx, "!", false);
  ShowOnlyCancel(txtFinish);
  auto n = NewNotification<TXDialogInitFolderAspect>(TXCountMode::cmCounted, this);
  // Passes the restore folder to the page's observers; it is empty when there is no engine.
  n->GetAspect()->Folder = Engine != nullptr ? Engine->DataGear().RestoreFolder : std::string();
  Notify(*n);
}

bool TXDRFinishWizardPageState::CanCancel(TXLyxPageID& toPage) {
  toPage = P::wpWelcome;
  return true;
}
