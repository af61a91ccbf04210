// The found-files, restoring and finish frames over a real engine and a real scan.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>

#include "apps/recoverer/lang/recoverer_lang.h"
#include "core/language/app_wizard.h"
#include "core/wizard/wizard_aspects.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/engine/lyx_ini.h"
#include "recovery/wizard/finish_frm.h"
#include "recovery/wizard/images_frm.h"
#include "recovery/wizard/page_data_aspects.h"
#include "recovery/wizard/preview_decoder.h"
#include "recovery/wizard/restoring_frm.h"
#include "recovery/wizard/thumbnail_codec.h"
#include "recovery/wizard/thumbnail_delegate.h"
#include "tests/fixtures/fat_builder.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/riff_builder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/toolkit/screenshot.h"
#include "toolkit/qt_main_waker.h"
#include "toolkit/wizard_frm.h"

namespace {

namespace fs = std::filesystem;

// Loads the recoverer's language stream into one static wizard the first time any test calls it.
// The lambda runs once per process, so later calls only check the stored result.
void LoadEnglish() {
  static const bool loaded = [] {
    static TXAppWizard wizard;
    wizard.AppID = 7000;
    wizard.AppVer = 500;
    // The && skips SelectStartLanguage when AddLanguage fails, and either failure leaves loaded
    // false.
    return wizard.AddLanguage(RecovererLgStream().Data.DataStream) && wizard.SelectStartLanguage();
  }();
  ASSERT_TRUE(loaded);
}

// Runs the event loop until `done` holds or the time runs out.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 60000) {
  // The clock is read only after done() is false, so a condition that already holds returns at
  // once. Each pass handles events for at most 10 ms, so a wait overshoots its limit by little.
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Sends a left press and release straight to the viewport with sendEvent, so the view has handled
// the whole click when this returns; on release no buttons are held.
void Click(QWidget* viewport, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  QApplication::sendEvent(viewport, &release);
}

// The seed is passed through to BuildJpeg; BuildCard gives each photo its own seed.
std::vector<uint8_t> Photo(int w, int h, uint32_t seed) {
  return BuildJpeg({.Width = w, .Height = h, .Quality = 80, .Header = TestJpegHeader::App1Exif, .Seed = seed});
}

// An engine, the frames as the view gear wires them, and a FAT32 card with
// photos of several sizes, a deleted one and a movie.
class FoundFrames : public ::testing::Test {
 protected:
  // Subscribes the images frame to added and refreshed files, and the fixture to worker ends,
  // before any scan starts. EndCount is how each test tells that a run has finished.
  void SetUp() override {
    LoadEnglish();
    Engine->ViewGear().Subscribe(TXDRAddFileAspect::Class, TXHandler(Images.get(), &TXDRImagesFrm::ProcessAddFile));
    Engine->ViewGear().Subscribe(TXDRRefreshSelectedFilesAspect::Class,
                                 TXHandler(Images.get(), &TXDRImagesFrm::ProcessRefreshSelectedFiles));
    Engine->ViewGear().Subscribe(TXOperationThreadTerminatedAspect::Class, TXHandler(this, &FoundFrames::Ended));
    Images->InitLargeIconView();
    Window.resize(1000, 640);
    Window.show();
  }
  // Unsubscribes both objects before the members are destroyed, so the engine's view gear keeps no
  // handler on a dead frame or fixture.
  void TearDown() override { Engine->ViewGear().UnsubscribeObject(Images.get()); Engine->ViewGear().UnsubscribeObject(this); }

  void Ended(IXNotification&) { ++EndCount; }

  void BuildCard() {
    // 48 << 20 bytes is 48 MiB.
    FatBuilder card({.SizeBytes = 48 << 20});
    card.AddFolder("DCIM");
    card.AddFolder("DCIM/100CANON");
    // The sizes give landscape, portrait and small pictures: 50x40 already fits the thumbnails,
    // and 200x300 is taller than wide.
    const struct {
      const char* Name;
      int W, H;
    } photos[] = {{"IMG_0001.JPG", 1024, 768}, {"IMG_0002.JPG", 320, 240}, {"IMG_0003.JPG", 50, 40},
                  {"IMG_0004.JPG", 640, 480}, {"IMG_0005.JPG", 200, 300}, {"IMG_0006.JPG", 800, 600}};
    // Seeds run from 1 to 6 in array order; the deleted photo gets 99.
    uint32_t seed = 1;
    for (const auto& p : photos) {
      Files[p.Name] = Photo(p.W, p.H, seed++);
      card.AddFile(std::string("DCIM/100CANON/") + p.Name, Files[p.Name]);
    }
    // Built with the type "AVI " and the length 300000; its .AVI name puts it in the video group.
    Files["MVI_0007.AVI"] = BuildRiff("AVI ", 300000);
    card.AddFile("DCIM/100CANON/MVI_0007.AVI", Files["MVI_0007.AVI"]);
    card.AddFile("DCIM/100CANON/IMG_0008.JPG", Photo(400, 300, 99));
    // Added, then deleted, so the scan has to find it from what the card still holds. That makes
    // eight files in all.
    card.Delete("DCIM/100CANON/IMG_0008.JPG");
    card.WriteTo(Dir / "card.bin");
  }

  // Without preview, a general init is sent first; the last preview test expects it to empty the
  // list. Both paths then send the page aspect, whose Value of 1 or 0 turns the preview on or off.
  void StartInit(bool preview) {
    if (!preview) {
      auto init = NewNotification<TXDialogInitDataAspect>();
      Images->ProcessInitDataNotification(*init);
    }
    auto page = NewNotification<TXDRDialogInitPageDataPreviewAspect>();
    page->GetAspect()->Value = preview ? 1 : 0;
    Images->ProcessInitDataNotification(*page);
  }

  // The scanning page: the list empties, the scan runs and fills it.
  void Scan(bool screenshot = false) {
    Window.SetHeaderCaption("Searching for lost files...");
    Window.SetHeaderProgressVisible(true);
    Images->ShowIn(Window.MainPanel(), TXAlign::alClient);
    StartInit(false);
    // Taken before the scan starts, so the wait below ends on this scan's thread end and not an
    // earlier one.
    const int ended = EndCount;
    Engine->DataGear().Action = kActionImageFile;
    Engine->DataGear().ImageFileName = Dir / "card.bin";
    Engine->ViewGear().Notify(*NewNotification<TXDRActionDeepScan>());
    // shot starts true when no screenshot is wanted, so the check inside the wait is skipped.
    bool shot = !screenshot;
    ASSERT_TRUE(WaitFor([&] {
      // The screenshot is taken once, mid-scan: at least two files are listed and the worker
      // thread still exists.
      if (!shot && Images->Model().FileCount() >= 2 && Engine->WorkerGear().Thread() != nullptr) {
        Window.SetHeaderProgress(500);
        SaveScreenshot(Window, "scanning");
        shot = true;
      }
      return EndCount > ended;
    }));
    // Files can still be queued in the frame when the thread ends. This pushes them into the model
    // before any counts are checked.
    Images->FlushAddedFiles();
    ASSERT_EQ(Engine->DataGear().ScanResult.Code, 0);
    Window.SetHeaderCaption("Found files");
    Window.SetHeaderProgressVisible(false);
    StartInit(true);
  }

  // The proxy rows of the files, in the order the list shows them.
  std::vector<std::string> ShownNames() {
    // Header rows are skipped, so only file names come back, in proxy order.
    std::vector<std::string> names;
    auto& proxy = Images->Proxy();
    for (int r = 0; r < proxy.rowCount(); ++r) {
      const QModelIndex i = proxy.index(r, 0);
      if (!i.data(TXDRFoundFilesModel::HeaderRole).toBool()) names.push_back(i.data().toString().toStdString());
    }
    return names;
  }
  // Returns an invalid index when no row has that text; header rows are matched too.
  QModelIndex ProxyIndexOf(const std::string& name) {
    auto& proxy = Images->Proxy();
    for (int r = 0; r < proxy.rowCount(); ++r)
      if (proxy.index(r, 0).data().toString().toStdString() == name) return proxy.index(r, 0);
    return {};
  }
  // Searches the engine's file list, not the model, so check marks are read where they are stored.
  TXDRFileItem* Item(const std::string& name) {
    for (const auto& f : Engine->DataGear().Files)
      if (f->Name == name) return f.get();
    return nullptr;
  }
  template <class W>
  W* Child(const char* name) {
    // EXPECT_NE does not stop the test, so a child that is not found comes back null.
    W* w = Images->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Runs the first action in the button's menu whose text matches. ASSERT_NE and FAIL end only
  // this helper.
  void TriggerMenu(const char* button, const QString& text) {
    auto* menu = Child<QToolButton>(button)->menu();
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions())
      if (a->text() == text) return a->trigger();
    FAIL() << text.toStdString();
  }

  TempDir Dir;
  std::map<std::string, std::vector<uint8_t>> Files;
  // Members are built in this order. Engine needs Ini and Waker, and Window and Images need
  // Engine, so reordering them would hand over objects not yet built.
  TXQtMainWaker Waker;
  TXOwned<TXCustomDRIni> Ini = Make<TXCustomDRIni>();
  TXOwned<TXLyxEngine> Engine = CreateLyxEngine(*Ini, Waker);
  TXWizardFrm Window{Engine.get()};
  TXOwned<TXDRImagesFrm> Images = Make<TXDRImagesFrm>(Engine.get());
  int EndCount = 0;
};

TEST_F(FoundFrames, ScanFillsTheListWithThumbnailsGroupsAndTexts) {
  BuildCard();
  Scan(true);
  // Six photos, the movie and the deleted photo make the eight expected at least.
  const size_t found = Engine->DataGear().Files.Count();
  ASSERT_GE(found, 8u);
  EXPECT_EQ(Images->Model().FileCount(), static_cast<int>(found));
  EXPECT_EQ(Child<QGroupBox>("FoundFilesBox")->title().toStdString(), "Found Files: " + std::to_string(found));
  EXPECT_EQ(Images->Model().FileCount(fgVideo), 1);
  // Image group first, then the video group with its header.
  const std::vector<std::string> names = ShownNames();
  // With no sort, the image rows come first, and the video group's header and its single file
  // close the list.
  EXPECT_EQ(names.back(), "MVI_0007.AVI");
  // The deleted photo, under the name its record still holds.
  EXPECT_NE(std::find(names.begin(), names.end(), "!MG_0008.JPG"), names.end());

  // Every thumbnail moved into the list, once, at the size the scan fitted it to.
  for (int r = 0; r < Images->Model().rowCount(); ++r) {
    // Each engine item's thumbnail is emptied once its row takes it over. Only the movie row has
    // none, and every kept JPEG stays under 8000 bytes.
    const auto& row = Images->Model().Row(r);
    if (row.Header) continue;
    EXPECT_TRUE(row.Item->Thumbnail.Empty()) << row.Item->Name;
    EXPECT_EQ(row.Thumbnail.empty(), row.Item->Name == "MVI_0007.AVI") << row.Item->Name;
    EXPECT_LT(row.Thumbnail.size(), 8000u) << row.Item->Name;
  }
  const auto thumbnailOf = [&](const std::string& name) {
    return ProxyIndexOf(name).data(TXDRFoundFilesModel::ThumbnailRole).value<QImage>().size();
  };
  // The expected sizes fit a 72-pixel box with the aspect kept: 1024x768 scales by 72/1024 to
  // 72x54, and 200x300 scales by 72/300 to 48x72.
  EXPECT_EQ(thumbnailOf("IMG_0001.JPG"), QSize(72, 54));
  EXPECT_EQ(thumbnailOf("IMG_0003.JPG"), QSize(50, 40));  // never enlarged
  EXPECT_EQ(thumbnailOf("IMG_0005.JPG"), QSize(48, 72));

  // The details' columns.
  auto* details = Child<QRadioButton>("ShowDetails");
  details->click();
  auto* tree = Child<QTreeView>("DetailsView");
  EXPECT_TRUE(tree->isVisible());
  const QModelIndex first = ProxyIndexOf("IMG_0001.JPG");
  const auto column = [&](int c) { return first.siblingAtColumn(c).data().toString().toStdString(); };
  EXPECT_EQ(column(TXDRFoundFilesModel::colPictureSize), "1024x768");
  // The size column shows FileSizeText of the built file's byte count.
  EXPECT_EQ(column(TXDRFoundFilesModel::colSize), FileSizeText(static_cast<int64_t>(Files["IMG_0001.JPG"].size())));
  EXPECT_EQ(column(TXDRFoundFilesModel::colType), ".jpg");
  EXPECT_FALSE(column(TXDRFoundFilesModel::colCreated).empty());
  EXPECT_EQ(tree->header()->model()->headerData(0, Qt::Horizontal).toString(), "Name");
  // Switching back keeps every check mark.
  Child<QRadioButton>("ShowThumbnails")->click();
  EXPECT_TRUE(Child<QListView>("IconView")->isVisible());
  // The scan left every file checked, and changing views must not touch that.
  for (const auto& f : Engine->DataGear().Files) EXPECT_TRUE(f->Selected);
}

TEST_F(FoundFrames, CheckMarksLiveInTheFoundFilesAndRestoreReadsThem) {
  BuildCard();
  Scan();
  const auto checked = [&](const std::string& name) { return Item(name) != nullptr && Item(name)->Selected; };
  // Starts from no checks, so each menu action below can be seen on its own.
  Child<QToolButton>("UncheckAll")->click();
  for (const auto& f : Engine->DataGear().Files) EXPECT_FALSE(f->Selected) << f->Name;

  TriggerMenu("CheckAll", "Check Video Files");
  EXPECT_TRUE(checked("MVI_0007.AVI"));
  EXPECT_FALSE(checked("IMG_0001.JPG"));
  TriggerMenu("CheckAll", "Check Image Files");
  EXPECT_TRUE(checked("IMG_0001.JPG"));
  TriggerMenu("UncheckAll", "Uncheck Video Files");
  EXPECT_FALSE(checked("MVI_0007.AVI"));

  // By selection: two photos selected, unchecked from the menu.
  auto* view = Child<QListView>("IconView");
  // Selecting changes no check mark; only the "Selected" menu actions read the selection.
  view->selectionModel()->select(ProxyIndexOf("IMG_0004.JPG"), QItemSelectionModel::Select);
  view->selectionModel()->select(ProxyIndexOf("IMG_0005.JPG"), QItemSelectionModel::Select);
  TriggerMenu("UncheckAll", "Uncheck Selected");
  EXPECT_FALSE(checked("IMG_0004.JPG"));
  EXPECT_FALSE(checked("IMG_0005.JPG"));
  EXPECT_TRUE(checked("IMG_0006.JPG"));
  TriggerMenu("CheckAll", "Check Selected");
  EXPECT_TRUE(checked("IMG_0004.JPG"));
  // IMG_0004 and IMG_0005 end up unchecked again, and the selection is unchanged.
  TriggerMenu("UncheckAll", "Uncheck Selected");

  // A click on a file's check box in the icon view.
  QApplication::processEvents();
  const QModelIndex six = ProxyIndexOf("IMG_0006.JPG");
  view->scrollTo(six);
  const QRect cell = view->visualRect(six);
  auto* delegate = static_cast<TXDRThumbnailDelegate*>(view->itemDelegate());
  // CheckRect and IconRect come from the view's own delegate, so the clicks land where it paints
  // the check box and the picture.
  Click(view->viewport(), delegate->CheckRect(cell).center());
  EXPECT_FALSE(checked("IMG_0006.JPG"));
  // Elsewhere on the cell the click selects and leaves the check mark.
  Click(view->viewport(), delegate->IconRect(cell).center());
  EXPECT_FALSE(checked("IMG_0006.JPG"));
  EXPECT_TRUE(view->selectionModel()->isSelected(six));
  // The space bar toggles the current file's check box.
  view->setCurrentIndex(six);
  // Sent to the view itself; the current index decides which file is toggled.
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(view, &space);
  EXPECT_TRUE(checked("IMG_0006.JPG"));
  QApplication::sendEvent(view, &space);
  EXPECT_FALSE(checked("IMG_0006.JPG"));

  // Changed behind the list: the refresh shows the engine's flags.
  Item("IMG_0002.JPG")->Selected = false;
  Engine->ViewGear().Notify(*NewNotification<TXDRRefreshSelectedFilesAspect>());
  EXPECT_EQ(ProxyIndexOf("IMG_0002.JPG").data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

  // Restore what the window left checked; a taken name gets the next number.
  const std::string out = Dir / "out/";
  fs::create_directories(out);
  // A three-byte file already holds the name IMG_0001.JPG, so the restored photo needs another
  // name.
  WriteFileBytes(out + "IMG_0001.JPG", {1, 2, 3});
  Engine->DataGear().RestoreFolder = out;
  // Flat, so the taken name above is in the way.
  Engine->DataGear().RestoreLayout = TXRestoreLayout::rlFlat;
  const int ended = EndCount;
  Engine->ViewGear().Notify(*NewNotification<TXDRActionRestoreFiles>());
  ASSERT_TRUE(WaitFor([&] { return EndCount > ended; }));
  ASSERT_EQ(Engine->DataGear().RestoreResult.Code, 0);
  std::set<std::string> restored;
  for (const auto& e : fs::directory_iterator(out)) restored.insert(e.path().filename().string());
  // The taken name gets a 1 before the extension, so IMG_0001 becomes IMG_00011, and the old file
  // keeps its bytes 1, 2, 3.
  const std::set<std::string> expected = {"IMG_0001.JPG", "IMG_00011.JPG", "IMG_0003.JPG", "!MG_0008.JPG"};
  EXPECT_EQ(restored, expected);
  EXPECT_EQ(ReadFileBytes(out + "IMG_00011.JPG"), Files["IMG_0001.JPG"]);
  EXPECT_EQ(ReadFileBytes(out + "IMG_0003.JPG"), Files["IMG_0003.JPG"]);
  EXPECT_EQ(ReadFileBytes(out + "IMG_0001.JPG"), (std::vector<uint8_t>{1, 2, 3}));
  const TXDRRestoreReport& report = Engine->WorkerGear().Data->RestoreReport;
  // Three files were checked, so the report counts three selected.
  EXPECT_EQ(report.Selected, 3u);

  // The finish page tells what this restore wrote, not what the folder holds.
  auto finish = Make<TXDRFinishFrm>(Engine.get());
  // The counts line reflects this engine's restore: 3 of 3 here, and empty in the finish-frame
  // test, where no restore ran.
  auto init = NewNotification<TXDialogInitFolderAspect>();
  init->GetAspect()->Folder = out;
  finish->ProcessInitDataNotification(*init);
  EXPECT_EQ(finish->findChild<QLabel*>("RestoreCounts")->text(), "3 of 3 selected files were restored.");
  // The images frame is hidden first, so only the finish frame fills the main panel in the
  // screenshot.
  Images->Hide();
  Window.resize(640, 480);
  Window.SetHeaderCaption("Files restored successfully!");
  Window.SetHeaderProgressVisible(false);
  finish->ShowIn(Window.MainPanel(), TXAlign::alClient);
  QApplication::processEvents();
  SaveScreenshot(Window, "finish");
}

TEST_F(FoundFrames, SortListAndHeaderSortTheFilesWithinTheirGroups) {
  BuildCard();
  Scan();
  auto* sortList = Child<QComboBox>("SortList");
  auto* tree = Child<QTreeView>("DetailsView");
  const std::vector<std::string> arrival = ShownNames();
  // Item's Size is the byte count that the size sort compares.
  const auto sizeOf = [&](const std::string& n) { return Item(n)->Size(); };

  // Index 3 of the sort list is Size, and the details header's sort indicator follows it.
  sortList->setCurrentIndex(3);  // Size
  std::vector<std::string> names = ShownNames();
  ASSERT_EQ(names.back(), "MVI_0007.AVI");  // the video group stays behind
  // Stops before the last pair, because the movie sits in its own group after the largest photo.
  for (size_t i = 1; i + 1 < names.size(); ++i) EXPECT_LE(sizeOf(names[i - 1]), sizeOf(names[i])) << names[i];
  EXPECT_EQ(tree->header()->sortIndicatorSection(), TXDRFoundFilesModel::colSize);

  // IMG_0003 at 50x40 has the fewest pixels. IMG_0001 at 1024x768 has the most among the images
  // and sits just ahead of the movie.
  sortList->setCurrentIndex(2);  // Image Size: by pixel count
  names = ShownNames();
  EXPECT_EQ(names.front(), "IMG_0003.JPG");
  EXPECT_EQ(names[names.size() - 2], "IMG_0001.JPG");

  // A click on the name header sorts by name and sets the list to match;
  // another turns the direction.
  Child<QRadioButton>("ShowDetails")->click();
  QApplication::processEvents();
  QHeaderView* header = tree->header();
  // 20 pixels into section 0 and halfway down the header lands on the name caption.
  const QPoint nameHeader(header->sectionViewportPosition(0) + 20, header->height() / 2);
  Click(header->viewport(), nameHeader);
  // Index 1 is Name; "!MG_0008.JPG" leads because '!' sorts before 'I'.
  EXPECT_EQ(sortList->currentIndex(), 1);
  EXPECT_EQ(ShownNames().front(), "!MG_0008.JPG");
  Click(header->viewport(), nameHeader);
  // A second click on the same section turns the order around, yet the video group stays last.
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  names = ShownNames();
  EXPECT_EQ(names.front(), "IMG_0006.JPG");
  EXPECT_EQ(names.back(), "MVI_0007.AVI");

  // Index 0 drops the sort and brings back the order recorded before any sorting.
  sortList->setCurrentIndex(0);  // None: the order they arrived in
  EXPECT_EQ(ShownNames(), arrival);

  // A collapsed group hides its files but keeps its header.
  const QModelIndex videoHeader = Images->Proxy().index(Images->Proxy().rowCount() - 2, 0);
  ASSERT_TRUE(videoHeader.data(TXDRFoundFilesModel::HeaderRole).toBool());
  // A click on a header row collapses its group, leaving the header as the last row.
  Click(tree->viewport(), tree->visualRect(videoHeader).center());
  std::vector<std::string> images = arrival;
  std::erase(images, "MVI_0007.AVI");
  EXPECT_EQ(ShownNames(), images);
  EXPECT_TRUE(Images->Proxy().index(Images->Proxy().rowCount() - 1, 0).data(TXDRFoundFilesModel::HeaderRole).toBool());
}

TEST_F(FoundFrames, PreviewOfOneSelectedFileDecodedOffTheMainThread) {
  BuildCard();
  Scan();
  auto* view = Child<QListView>("IconView");
  auto* label = Child<QLabel>("PictureLabel");
  auto* selection = view->selectionModel();

  // The second ClearAndSelect follows at once, so the first decode is superseded and Superseded
  // reaches at least one.
  selection->select(ProxyIndexOf("IMG_0002.JPG"), QItemSelectionModel::ClearAndSelect);
  // A newer selection supersedes the first before or while it decodes.
  selection->select(ProxyIndexOf("IMG_0001.JPG"), QItemSelectionModel::ClearAndSelect);
  ASSERT_TRUE(WaitFor([&] { return !Images->Preview().isNull(); }, 20000));
  // 1024x768 scaled by 600/1024 gives 600x450.
  EXPECT_EQ(Images->Preview().size(), QSize(600, 450));
  EXPECT_GE(Images->Decoder().Superseded(), 1);
  const std::string size = FileSizeText(static_cast<int64_t>(Files["IMG_0001.JPG"].size()));
  EXPECT_EQ(label->text().toStdString(), "File size: " + size + ", picture: 1024x768 pixels");
  QApplication::processEvents();
  // A decode of IMG_0002 would be 320x240, so the size holding at 600x450 after more events shows
  // that its result was dropped.
  EXPECT_EQ(Images->Preview().size(), QSize(600, 450));  // the older decode never lands
  SaveScreenshot(Window, "found-files-thumbnails");

  // Small pictures are not enlarged.
  selection->select(ProxyIndexOf("IMG_0003.JPG"), QItemSelectionModel::ClearAndSelect);
  // 50x40 is kept as is rather than scaled up to the preview's width.
  ASSERT_TRUE(WaitFor([&] { return Images->Preview().size() == QSize(50, 40); }, 20000));

  // Two files: nothing shown.
  selection->select(ProxyIndexOf("IMG_0002.JPG"), QItemSelectionModel::Select);
  EXPECT_TRUE(Images->Preview().isNull());
  EXPECT_TRUE(label->text().isEmpty());

  // A movie has no picture: once its check is done, no picture and no waiting text.
  selection->select(ProxyIndexOf("MVI_0007.AVI"), QItemSelectionModel::ClearAndSelect);
  // Waits for the waiting text to go, then accepts either the size line or an empty label.
  ASSERT_TRUE(WaitFor([&] { return !label->text().startsWith("Loading"); }, 20000));
  EXPECT_TRUE(Images->Preview().isNull());
  EXPECT_TRUE(label->text().startsWith("File size: ") || label->text().isEmpty()) << label->text().toStdString();

  Child<QRadioButton>("ShowDetails")->click();
  // Rows selects the whole row in the details view; the preview then follows as it does in the
  // icon view.
  selection->select(ProxyIndexOf("IMG_0006.JPG"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_TRUE(WaitFor([&] { return Images->Preview().size() == QSize(600, 450); }, 20000));
  {
    // Columns fit what they show: no cell of the selected row is cut short.
    auto* details = Child<QTreeView>("DetailsView");
    const QModelIndex row = ProxyIndexOf("IMG_0006.JPG");
    // Each column must be at least as wide as the font's advance for the selected row's text in
    // it.
    for (int c = 0; c < details->model()->columnCount(); ++c) {
      const QString text = details->model()->index(row.row(), c, row.parent()).data().toString();
      EXPECT_GE(details->columnWidth(c), details->fontMetrics().horizontalAdvance(text)) << text.toStdString();
    }
  }
  SaveScreenshot(Window, "found-files-details");

  // On the scanning page nothing is previewed.
  StartInit(false);
  EXPECT_FALSE(Child<QWidget>("PreviewPanel")->isVisible());
  EXPECT_EQ(Images->Model().FileCount(), 0);
}

// A photo of a reformatted card found in two pieces: the preview says so
// under the picture, the details list in the name's tip.
TEST_F(FoundFrames, ARejoinedPhotoSaysSo) {
  FatBuilder card({.SizeBytes = 48 << 20});
  card.AddFolder("DCIM");
  card.AddFile("DCIM/IMG_0001.JPG", Photo(320, 240, 1));
  // This photo is written straight into clusters rather than through AddFile, so no directory
  // entry names it.
  const std::vector<uint8_t> old =
      BuildJpeg({.Width = 1024, .Height = 768, .Quality = 90, .Header = TestJpegHeader::App1Exif, .Seed = 5, .Grain = 2});
  // cut is half the JPEG, rounded down to whole clusters. With 4096-byte clusters and a
  // 100000-byte photo, 50000 bytes becomes 12 clusters, or 49152 bytes.
  const int64_t cut = static_cast<int64_t>(old.size()) / 2 / card.ClusterSize() * card.ClusterSize();
  // second leaves exactly seven clusters after the first half; with 12 cut clusters it is 2000 +
  // 12 + 7 = 2019.
  const uint32_t first = 2000, second = first + static_cast<uint32_t>(cut / card.ClusterSize()) + 7;
  std::vector<uint8_t> noise(static_cast<size_t>(7 * card.ClusterSize()));
  uint32_t x = 12345;
  // Fills the gap with pseudo-random bytes from a linear congruential step, taking the top 8 bits
  // of each new state.
  for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  card.Patch(card.ClusterOffset(first), {old.begin(), old.begin() + cut});
  // The noise is seven clusters long and starts right after the first half, so it fills the whole
  // gap up to the second half.
  card.Patch(card.ClusterOffset(first) + cut, noise);
  card.Patch(card.ClusterOffset(second), {old.begin() + cut, old.end()});
  card.WriteTo(Dir / "card.bin");
  Scan();
  const TXDRFileItem* joined = nullptr;
  for (const auto& f : Engine->DataGear().Files)
    if (f->Status.IsReassembled()) joined = f.get();
  ASSERT_NE(joined, nullptr);
  ASSERT_EQ(joined->Extents.Count(), 2u);

  auto* label = Child<QLabel>("PictureLabel");
  Child<QRadioButton>("ShowDetails")->click();
  const QModelIndex index = ProxyIndexOf(joined->Name);
  ASSERT_TRUE(index.isValid());
  // The tip puts the piece count, which matches the two extents, on a new line after the name.
  EXPECT_EQ(index.data(Qt::ToolTipRole).toString().toStdString(), joined->Name + "\nRejoined from 2 pieces");
  Child<QTreeView>("DetailsView")->selectionModel()->select(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_TRUE(WaitFor([&] { return !Images->Preview().isNull(); }, 20000));
  // The size text uses the whole photo's byte count, both pieces together.
  const std::string size = FileSizeText(static_cast<int64_t>(old.size()));
  EXPECT_EQ(label->text().toStdString(),
            "File size: " + size + ", picture: 1024x768 pixels\nRejoined from 2 pieces");
  SaveScreenshot(Window, "found-files-rejoined");
}

TEST_F(FoundFrames, PreviewTakesItsWidthByTheLayoutRule) {
  // No scan is run, so the layout rule is checked on an empty list with the preview on.
  Images->ShowIn(Window.MainPanel(), TXAlign::alClient);
  StartInit(true);
  auto* box = Child<QGroupBox>("FoundFilesBox");
  auto* preview = Child<QWidget>("PreviewPanel");
  for (int width : {700, 1200}) {
    Window.resize(width + 40, 600);
    QApplication::processEvents();
    // Below a box width of 832 the preview takes all but 208 pixels; from 832 on it stays at 624,
    // where both branches meet (832 - 208 = 624). A 700-wide box would give 492.
    const int expected = box->width() < 832 ? box->width() - 208 : 624;
    EXPECT_EQ(preview->width(), expected) << width;
    // The icon view keeps at least 150 pixels beside the preview at both widths.
    EXPECT_GE(Child<QWidget>("IconView")->width(), 150) << width;
  }
}

// Builds a file item without a scan. The extension is taken from the name's last dot, and one
// extent of size bytes at offset 0 gives the item its Size.
TXRef<TXDRFileItem> ListedFile(const std::string& name, TXSize picture, int64_t size) {
  auto item = MakeCounted<TXDRFileItem>(TXCountMode::cmThreadSafe);
  item->Name = name;
  item->Extension = name.substr(name.rfind('.'));
  item->PictureSize = picture;
  item->Extents.Add(0, size);
  return item;
}

// Reads every proxy row, headers included.
std::vector<std::string> ProxyNames(TXDRFoundFilesProxy& proxy) {
  std::vector<std::string> names;
  for (int r = 0; r < proxy.rowCount(); ++r) names.push_back(proxy.index(r, 0).data().toString().toStdString());
  return names;
}

// Picture sizes compare by pixel count, ties by width; files without one come
// first; the groups keep their order and their headers whichever way.
TEST(FoundFilesProxy, SortsWithinGroupsBothWays) {
  TXDRFoundFilesModel model;
  TXDRFoundFilesProxy proxy(&model);
  // Pixel counts: wide and tall have 20000 each, square 22500, and clip and none 0.
  const std::vector<TXRef<TXDRFileItem>> files = {
      ListedFile("wide.jpg", {200, 100}, 2000), ListedFile("clip.mov", {0, 0}, 5000),
      ListedFile("tall.jpg", {100, 200}, 1000), ListedFile("none.cr2", {0, 0}, 3000),
      ListedFile("square.jpg", {150, 150}, 1000)};
  model.Append(files);
  EXPECT_EQ(model.FileCount(), 5);
  // Each group header is a triangle glyph, the group name and its file count.
  const std::string images = "\u25BE Image file types (4)", videos = "\u25BE Video file types (1)";
  // Unsorted, files keep their arrival order within each group, and clip.mov's extension puts it
  // in the video group.
  EXPECT_EQ(ProxyNames(proxy),
            (std::vector<std::string>{images, "wide.jpg", "tall.jpg", "none.cr2", "square.jpg", videos, "clip.mov"}));
  // none.cr2 has no size, so it comes first. tall and wide tie at 20000 pixels, and tall's width
  // of 100 puts it ahead. square's 22500 comes last.
  proxy.sort(TXDRFoundFilesModel::colPictureSize, Qt::AscendingOrder);
  EXPECT_EQ(ProxyNames(proxy),
            (std::vector<std::string>{images, "none.cr2", "tall.jpg", "wide.jpg", "square.jpg", videos, "clip.mov"}));
  // Descending turns the whole order around, the tie included.
  proxy.sort(TXDRFoundFilesModel::colPictureSize, Qt::DescendingOrder);
  EXPECT_EQ(ProxyNames(proxy),
            (std::vector<std::string>{images, "square.jpg", "wide.jpg", "tall.jpg", "none.cr2", videos, "clip.mov"}));
  // Equal sizes keep their arrival order.
  proxy.sort(TXDRFoundFilesModel::colSize, Qt::AscendingOrder);
  // tall and square both have 1000 bytes, and tall stays ahead because it arrived first.
  EXPECT_EQ(ProxyNames(proxy),
            (std::vector<std::string>{images, "tall.jpg", "square.jpg", "wide.jpg", "none.cr2", videos, "clip.mov"}));
  proxy.sort(TXDRFoundFilesModel::colType, Qt::AscendingOrder);
  // ".cr2" sorts before ".jpg".
  EXPECT_EQ(ProxyNames(proxy)[1], "none.cr2");
  // Files that arrive while sorted land in their place.
  model.Append(std::vector<TXRef<TXDRFileItem>>{ListedFile("a.wav", {0, 0}, 10), ListedFile("b.arw", {0, 0}, 10)});
  EXPECT_EQ(ProxyNames(proxy),
            (std::vector<std::string>{"\u25BE Image file types (5)", "b.arw", "none.cr2", "wide.jpg", "tall.jpg",
                                      "square.jpg", videos, "clip.mov", "\u25BE Audio file types (1)", "a.wav"}));
  // Column -1 turns sorting off and brings back the arrival order.
  proxy.sort(-1);
  EXPECT_EQ(ProxyNames(proxy)[1], "wide.jpg");
  // Clearing removes the header rows too, so the proxy is left empty.
  model.Clear();
  EXPECT_EQ(proxy.rowCount(), 0);
  EXPECT_EQ(model.FileCount(fgImage), 0);
}

// Thumbnails are kept as JPEGs of their own size and come back close to what they were.
TEST(ThumbnailCodec, RoundTripsAtTheSameSize) {
  for (const TXSize size : {TXSize{72, 54}, TXSize{50, 40}, TXSize{1, 1}, TXSize{48, 72}}) {
    TXPicture picture;
    picture.Width = size.Width;
    picture.Height = size.Height;
    for (int y = 0; y < size.Height; ++y)
      for (int x = 0; x < size.Width; ++x)
        picture.Pixels.push_back(PackPixel(static_cast<uint8_t>(x < size.Width / 2 ? 200 : 30), 120,
                                           static_cast<uint8_t>(y * 3)));
    const std::vector<uint8_t> jpeg = EncodeThumbnail(picture);
    ASSERT_FALSE(jpeg.empty());
    // The encoded size must stay below three bytes per pixel plus 700.
    EXPECT_LT(jpeg.size(), static_cast<size_t>(size.Width * size.Height * 3 + 700));
    const QImage back = DecodeThumbnail(jpeg);
    ASSERT_EQ(back.size(), QSize(size.Width, size.Height));
    const QRgb corner = back.pixel(0, 0);
    // At width 1, Width / 2 is 0, so no pixel is in the left half and the corner's red is 30.
    EXPECT_NEAR(qRed(corner), size.Width == 1 ? 30 : 200, 16);
    EXPECT_NEAR(qGreen(corner), 120, 16);
  }
  // An empty picture encodes to nothing.
  EXPECT_TRUE(EncodeThumbnail(TXPicture{}).empty());
  const std::vector<uint8_t> junk = {0xFF, 0xD8, 0x00, 0x01, 0x02};
  // A five-byte run that is not a whole JPEG decodes to a null image.
  EXPECT_TRUE(DecodeThumbnail(junk).isNull());
}

TEST(FoundFileTexts, SizesPictureSizesAndGroups) {
  const struct {
    int64_t Bytes;
    const char* Text;
  } sizes[] = {{0, "0 bytes"}, {1023, "1023 bytes"}, {1024, "1.00 KB"}, {1536, "1.50 KB"},
               {1048575, "1024.00 KB"}, {1048576, "1.00 MB"}, {1073741823, "1024.00 MB"}, {1073741824, "1.00 GB"}};
  for (const auto& s : sizes) EXPECT_EQ(FileSizeText(s.Bytes), s.Text) << s.Bytes;
  EXPECT_EQ(PictureSizeText({4000, 3000}), "4000x3000");
  // A zero side gives empty text.
  EXPECT_EQ(PictureSizeText({4000, 0}), "");
  // Case does not matter, and an unknown extension falls into the image group.
  EXPECT_EQ(FileGroupOfExtension(".MOV"), fgVideo);
  EXPECT_EQ(FileGroupOfExtension(".wav"), fgAudio);
  EXPECT_EQ(FileGroupOfExtension(".cr2"), fgImage);
  EXPECT_EQ(FileGroupOfExtension(".xyz"), fgImage);
}

// The finish frame opens the folder with xdg-open, the path as one argument.
TEST(FinishFrame, ShowsTheFolderAndOpensItWithoutAShell) {
  LoadEnglish();
  TempDir dir;
  const std::string record = dir / "args.txt";
  // A stub named xdg-open is put first on PATH, so the frame runs it instead of any other.
  const std::string script = dir / "bin/xdg-open";
  fs::create_directories(dir / "bin");
  // The stub writes its argument count and first argument, as "count|arg", to a temp file and then
  // renames it, so the record appears only once it is complete.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << record << ".tmp'\nmv '" << record
                        << ".tmp' '" << record << "'\n";
  // Owner read, write and execute, so the stub can run.
  fs::permissions(script, fs::perms::owner_all);
  const QByteArray path = qgetenv("PATH");
  // The saved PATH is put back at the end of the test.
  qputenv("PATH", QByteArray::fromStdString(dir / "bin") + ":" + path);

  TXQtMainWaker waker;
  TXOwned<TXCustomDRIni> ini = Make<TXCustomDRIni>();
  auto engine = CreateLyxEngine(*ini, waker);
  TXWizardFrm window(engine.get());
  // The restoring frame is shown only for its screenshot, before the finish frame.
  auto restoring = Make<TXDRRestoringFrm>(engine.get());
  auto finish = Make<TXDRFinishFrm>(engine.get());
  window.resize(640, 480);
  window.show();
  window.SetHeaderCaption("Restoring files...");
  window.SetHeaderProgressVisible(true);
  window.SetHeaderProgress(400);
  restoring->ShowIn(window.MainPanel(), TXAlign::alClient);
  QApplication::processEvents();
  SaveScreenshot(window, "restoring");
  restoring->Hide();

  // The folder name holds spaces, quotes, a $(...) substitution and an ampersand, which a shell
  // would split or run.
  const std::string folder = dir / "Holiday 'pics' $(touch pwned) & more/";
  auto init = NewNotification<TXDialogInitFolderAspect>();
  init->GetAspect()->Folder = folder;
  finish->ProcessInitDataNotification(*init);
  window.SetHeaderCaption("Files restored successfully!");
  window.SetHeaderProgressVisible(false);
  finish->ShowIn(window.MainPanel(), TXAlign::alClient);
  QApplication::processEvents();
  EXPECT_EQ(finish->findChild<QGroupBox*>("SavedToBox")->title(), "Files are saved to:");
  EXPECT_TRUE(finish->findChild<QLabel*>("FolderLink")->text().contains("Holiday"));
  EXPECT_TRUE(finish->findChild<QLabel*>("RestoreCounts")->text().isEmpty());  // no restore ran
  SaveScreenshot(window, "finish-long-folder");

  auto* open = finish->findChild<QPushButton*>("OpenFolder");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), "Open Folder");
  open->click();
  // The stub runs as its own process, so the test polls for its record.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }, 10000));
  // A count of 1 followed by the exact path means the folder reached the stub as one argument,
  // unsplit and unexpanded.
  const std::string args = "1|" + folder;
  EXPECT_EQ(ReadFileBytes(record), std::vector<uint8_t>(args.begin(), args.end()));
  // No "pwned" file in the working directory shows that the substitution never ran.
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
  qputenv("PATH", path);
}

}  // namespace
