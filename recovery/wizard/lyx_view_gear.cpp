// The view gears of the recovery program.
#include "recovery/wizard/lyx_view_gear.h"

#include <QApplication>
#include <QPainter>
#include <QPolygonF>
#include <QPalette>
#include <QScreen>

#include "core/object/aspects.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/formats/extension_kinds.h"
#include "recovery/wizard/action_frm.h"
#include "recovery/wizard/disk_frm.h"
#include "recovery/wizard/file_types_frm.h"
#include "recovery/wizard/finish_frm.h"
#include "recovery/wizard/image_file_frm.h"
#include "recovery/wizard/images_frm.h"
#include "recovery/wizard/restoring_frm.h"
#include "recovery/wizard/view_commands.h"
#include "recovery/wizard/welcome_frm.h"
#include "toolkit/artwork.h"
#include "toolkit/message_box.h"

namespace {

using P = TXLyxPageID;

// Rounds the primary screen's logical DPI. With no primary screen it falls back to 96, which keeps
// thumbnails at 72 pixels.
int ScreenPixelsPerInch() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? qRound(screen->logicalDotsPerInch()) : 96;
}

// An entry: the background with the kind picture drawn on it, fitted and centred.
QImage Entry(QSize size, const QColor& background, const QString& kind) {
  // Filling first means that an empty kind, or a picture that fails to load, still yields a plain
  // background tile.
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  if (kind.isEmpty()) return image;
  const QImage picture = Picture(kind, size);
  if (picture.isNull()) return image;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Fits inside the size and centres the result. Example: a 100 by 50 picture in 72 by 72 becomes
  // 72 by 36, drawn at (0, 18).
  const QImage fitted = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  painter.drawImage((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2, fitted);
  return image;
}

}  // namespace

// The base assembles first; icons are then built once, at the DPI the screen has at that moment.
void TXDRVCLViewGear::Assemble(IXNotification& n) {
  TXDRViewGear::Assemble(n);
  BuildIconLists(ScreenPixelsPerInch());
}

void TXDRVCLViewGear::BuildIconLists(int pixelsPerInch) {
  // Integer scaling that truncates: 96 gives 72, 120 gives 90, 144 gives 108, 110 gives 7920 / 96,
  // which is 82.
  const int side = 72 * pixelsPerInch / 96;
  ThumbnailSize = QSize(side, side);
  const QColor background = QApplication::palette().color(QPalette::Base);
  SmallIcons.clear();
  LargeIcons.clear();
  // The small size is fixed and is not scaled with the DPI.
  const QSize small(22, 16);
  // The sort arrows, then the picture kind on its own, then one entry per type.
  for (const bool up : {true, false}) {
    QImage image(small, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QApplication::palette().color(QPalette::Text));
    // Up: the base lies along y = 11 and the tip is at (11, 5); down mirrors this within the same
    // 22 by 16 tile.
    const QPolygonF arrow = up ? QPolygonF({QPointF(7, 11), QPointF(15, 11), QPointF(11, 5)})
                               : QPolygonF({QPointF(7, 5), QPointF(15, 5), QPointF(11, 11)});
    painter.drawPolygon(arrow);
    SmallIcons.push_back(image);
    LargeIcons.push_back(Entry(ThumbnailSize, background, {}));
  }
  // Index 2 holds the picture kind. Small pictures use the kind name with an "s" prefix.
  SmallIcons.push_back(Entry(small, background, "simage"));
  LargeIcons.push_back(Entry(ThumbnailSize, background, "image"));
  // In the order of the type names: types added later sit behind all first
  // ones, so an entry's kind comes from its extension, not from its place.
  const char* const kinds[] = {"image", "video", "audio"};
  // Each kind's tile is rendered once and then pushed once per type, instead of being redrawn for
  // every extension.
  QImage smallEntries[3], largeEntries[3];
  for (int k = 0; k < 3; ++k) {
    smallEntries[k] = Entry(small, background, QStringLiteral("s") + kinds[k]);
    largeEntries[k] = Entry(ThumbnailSize, background, kinds[k]);
  }
  // Starts at 3, the number of entries already pushed. With fewer than three IconTypes, both lists
  // still hold the three fixed entries.
  for (size_t i = 3; i < IconTypes.size(); ++i) {
    const TXDRExtensionKind kind = ExtensionKind(IconTypes[i]);
    // ekVideo maps to 1 and ekAudio to 2; every other kind falls back to the image tile at 0.
    const int k = kind == ekVideo ? 1 : kind == ekAudio ? 2 : 0;
    SmallIcons.push_back(smallEntries[k]);
    LargeIcons.push_back(largeEntries[k]);
  }
}

TXLyxViewGear::TXLyxViewGear() = default;

TXLyxPageID TXLyxViewGear::CurrentPage() const {
  // Returns wpNone before Assemble, when Engine was null, after BeginDestruction, and when the
  // gear has no current page.
  return PageGear_ && PageGear_->Current != nullptr ? PageGear_->Current->PageID : P::wpNone;
}

template <class S, class F>
S& TXLyxViewGear::AddPage(F* frame) {
  // The frame pointer is passed to the state's constructor and also lets the compiler deduce F.
  return AddPage<S>(frame, Make<S>(Engine, frame));
}

template <class S, class F>
S& TXLyxViewGear::AddPage(F*, TXOwned<S> state) {
  // UI is set before ownership moves into the page gear, so the state already has it when it is
  // added.
  state->UI = this;
  S& s = static_cast<S&>(PageGear_->AddPage(std::move(state)));
  // Everything a page or its frame raises reaches the engine through this gear.
  s.SubscribeAll(TXHandler(this, &TXLyxViewGear::Relay));
  return s;
}

void TXLyxViewGear::Assemble(IXNotification& n) {
  TXDRVCLViewGear::Assemble(n);
  // With no engine there is no page gear and no dialog. Window() dereferences Dialog_, so every
  // caller below first checks Dialog_ or PageGear_.
  if (Engine == nullptr) return;
  PageGear_ = Make<TXLyxWizardPageGear>(Engine);
  Dialog_ = std::make_unique<TXLyxDialog>(Engine);
  TXLyxFrm& window = Window();
  PageGear_->Host = &window;

  TXObservable& w = window.Observable();
  TXLyxWizardPageGear* gear = PageGear_.get();
  // Window actions reach both this gear's Relay and the page gear's Relay. Next and Previous go
  // only to the page gear, and the page gear's cancel comes back here.
  w.Subscribe(TXActionAspect::Class, TXHandler(this, &TXLyxViewGear::Relay));
  window.Protocol().Connect(*gear);
  Subscribe(TXProgressAspect::Class, TXHandler(&window, &TXLyxFrm::ProcessProgress));
  w.Subscribe(TXRequestActionAspect::Class, TXHandler(gear, &TXLyxWizardPageGear::HandleRequest));
  w.Subscribe(TXActionAspect::Class, TXHandler(gear, &TXLyxWizardPageGear::Relay));
  w.Subscribe(TXActionNextAspect::Class, TXHandler(gear, &TXLyxWizardPageGear::OnNext));
  w.Subscribe(TXActionPreviousAspect::Class, TXHandler(gear, &TXLyxWizardPageGear::OnPrevious));
  gear->Subscribe(TXActionCancelAspect::Class, TXHandler(this, &TXLyxViewGear::Relay));
  Subscribe(TXOperationThreadTerminatedAspect::Class, TXHandler(this, &TXLyxViewGear::ThreadTerminated));
  // TXDRAddFileAspect has two subscribers: the page gear's Relay here and ImagesFrm's
  // ProcessAddFile below.
  Subscribe(TXDRAddFileAspect::Class, TXHandler(gear, &TXLyxWizardPageGear::Relay));

  WelcomeFrm = Make<TXDRWelcomeFrm>(Engine);
  ActionFrm = Make<TXDRActionFrm>(Engine);
  DiskFrm = Make<TXDRDiskFrm>(Engine);
  ImageFileFrm = Make<TXDRImageFileFrm>(Engine);
  // Log notifications go straight to the image-file frame, whichever page is current.
  Subscribe(TXLogClearAspect::Class, TXHandler(ImageFileFrm.get(), &TXDRImageFileFrm::ProcessLogClear));
  Subscribe(TXLogStringAspect::Class, TXHandler(ImageFileFrm.get(), &TXDRImageFileFrm::ProcessLogString));
  FileTypesFrm = Make<TXDRFileTypesFrm>(Engine);
  ImagesFrm = Make<TXDRImagesFrm>(Engine);
  ImagesFrm->InitLargeIconView();
  Subscribe(TXDRAddFileAspect::Class, TXHandler(ImagesFrm.get(), &TXDRImagesFrm::ProcessAddFile));
  Subscribe(TXDRRefreshSelectedFilesAspect::Class,
            TXHandler(ImagesFrm.get(), &TXDRImagesFrm::ProcessRefreshSelectedFiles));
  RestoringFrm = Make<TXDRRestoringFrm>(Engine);
  FinishFrm = Make<TXDRFinishFrm>(Engine);

  // Three frames serve two states each: DiskFrm for both drive pages, ImageFileFrm for writing and
  // result, ImagesFrm for scanning and found files.
  AddPage<TXLyxWelcomeWizardPageState>(WelcomeFrm.get());
  AddPage<TXLyxActionWizardPageState>(ActionFrm.get());
  AddPage<TXLyxDiskWizardPageState>(DiskFrm.get());
  AddPage<TXLyxImageFileDiskWizardPageState>(DiskFrm.get());
  AddPage<TXLyxImageFileWizardPageState>(ImageFileFrm.get());
  AddPage<TXLyxImageFileFinishWizardPageState>(ImageFileFrm.get());
  AddPage<TXLyxFileTypesWizardPageState>(FileTypesFrm.get());
  AddPage<TXLyxScanningWizardPageState>(ImagesFrm.get());
  AddPage<TXLyxImagesWizardPageState>(ImagesFrm.get());
  AddPage<TXLyxRestoringWizardPageState>(RestoringFrm.get());
  AddPage<TXLyxFinishWizardPageState>(FinishFrm.get());

  // Start runs only after all eleven pages are added. The init-data notification follows, counted,
  // with this gear as its sender.
  gear->Start();
  gear->Notify(*NewNotification<TXDialogInitDataAspect>(TXCountMode::cmCounted, this));
}

void TXLyxViewGear::ThreadTerminated(IXNotification& n) {
  // Other aspects are ignored, and so is a termination that arrives after BeginDestruction has
  // reset the page gear.
  const auto* ended = dynamic_cast<const TXOperationThreadTerminatedAspect*>(n.GetAspect());
  if (ended == nullptr || !PageGear_) return;
  const TXWorkEndMove move = WorkEndMove(ended->Name, ended->Result.Code);
  if (move.Disconnected) DiskDisconnected();
  if (move.Next) PageGear_->Next();
  else if (move.GoTo != P::wpNone) PageGear_->GoToPage(move.GoTo);
}

void TXLyxViewGear::BeginDestruction() {
  // Unsubscribes every link that Assemble and AddPage made before the gear is reset, so that no
  // notification reaches a released gear.
  if (PageGear_) {
    TXLyxFrm& window = Window();
    window.Protocol().Disconnect(*PageGear_);
    window.Observable().UnsubscribeObject(PageGear_.get());
    window.Observable().UnsubscribeObject(this);
    PageGear_->UnsubscribeObject(this);
    for (auto& page : PageGear_->Pages) page->UnsubscribeObject(this);
    UnsubscribeObject(PageGear_.get());
    UnsubscribeObject(&window);
    UnsubscribeObject(ImageFileFrm.get());
    UnsubscribeObject(ImagesFrm.get());
    PageGear_.reset();
    // The window hands the frames back when it goes; then the frames go.
    window.ForceClose();
    Dialog_.reset();
  }
  // The frames are released outside the if, so they go even when Assemble returned early without
  // an engine.
  WelcomeFrm.reset();
  ActionFrm.reset();
  DiskFrm.reset();
  ImageFileFrm.reset();
  FileTypesFrm.reset();
  ImagesFrm.reset();
  RestoringFrm.reset();
  FinishFrm.reset();
  // The base is torn down last, after everything this class added.
  TXDRVCLViewGear::BeginDestruction();
}

// The questions and dialogs of the pages.

void TXLyxViewGear::ShowMessage(const std::string& text, TXLyxMsgIcon icon) {
  // The parent is null when there is no dialog. liError shows the error icon; every other value
  // shows a warning.
  MessageBox(Dialog_ ? &Window() : nullptr, kLyxAppTitle, text,
             icon == TXLyxMsgIcon::liError ? TXMsgIcon::miError : TXMsgIcon::miWarning, TXMsgButtons::mbOK);
}

bool TXLyxViewGear::AskStop(const std::string& text) {
  // Returns true only when the box returns mrYes.
  return MessageBox(Dialog_ ? &Window() : nullptr, kLyxAppTitle, text, TXMsgIcon::miQuestion,
                    TXMsgButtons::mbStopContinue)
             .Result == TXModalResult::mrYes;
}

bool TXLyxViewGear::AskExit(const std::string& text, const std::string& checkBoxText) {
  const TXMessageResult answer = MessageBox(Dialog_ ? &Window() : nullptr, kLyxAppTitle, text,
                                            TXMsgIcon::miWarning, TXMsgButtons::mbBackExit, checkBoxText);
  // True only for mrCancel with the box checked. Any other button, or an unchecked box, gives
  // false.
  return answer.Result == TXModalResult::mrCancel && answer.Checked;
}

bool TXLyxViewGear::SaveImageFile(std::string& fileName) {
  TXDRSaveImageFileCommand command(fileName);
  command.Parent = Dialog_ ? &Window() : nullptr;
  command.Execute();
  // The caller's fileName changes only on acceptance; otherwise it keeps the value it came in
  // with.
  if (command.Accepted) fileName = command.FileName;
  return command.Accepted;
}

bool TXLyxViewGear::OpenImageFile(std::string& fileName) {
  TXDROpenImageFileCommand command(fileName);
  command.Parent = Dialog_ ? &Window() : nullptr;
  command.Execute();
  if (command.Accepted) fileName = command.FileName;
  return command.Accepted;
}

std::string TXLyxViewGear::SelectRestoreFolder() {
  TXDRSelectRestoreFolderCommand command;
  command.Parent = Dialog_ ? &Window() : nullptr;
  command.Execute();
  // Returns Folder whatever the dialog's outcome; nothing here checks for acceptance.
  return command.Folder;
}

bool TXLyxViewGear::CheckDiskAndRestoreFolder(const std::string& sourceDrive, int64_t size,
                                              const std::string& folder) {
  TXDRCheckDiskAndRestoreFolderCommand command(sourceDrive, size, folder);
  command.Parent = Dialog_ ? &Window() : nullptr;
  command.Execute();
  return command.Accepted;
}

void TXLyxViewGear::DiskDisconnected() {
  TXDRDiskDisconnectedCommand command;
  command.Parent = Dialog_ ? &Window() : nullptr;
  command.Execute();
}

void TXLyxViewGear::SetNormalSize() {
  // Without a dialog, this and Maximize do nothing.
  if (Dialog_) Window().SetNormalSize();
}

void TXLyxViewGear::Maximize() {
  if (Dialog_) Window().Maximize();
}

void TXLyxViewGear::CloseMainWindow() {
  // Later: the Cancel that asks is still being handled.
  if (Dialog_) QMetaObject::invokeMethod(&Window(), [w = &Window()] { w->ForceClose(); }, Qt::QueuedConnection);
}

void TXLyxViewGear::TerminateApplication() {
  // The callback is optional and runs before the close is queued.
  if (OnTerminateApplication) OnTerminateApplication();
  CloseMainWindow();
}
