/*
 * Drives the toolkit's message box and file dialogs through queued dialog steps. PushDialogStep
 * queues a callback that receives the next modal dialog, photographs it and answers through the
 * dialog's own controls; then the call under test returns its result. A step is pushed before the
 * call that opens the dialog so it is waiting there. The tests cover each button set's results,
 * the check box, Escape, the save dialog's default extension, the open dialog and the folder
 * dialog.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "tests/toolkit/screenshot.h"
#include "toolkit/dialog_script.h"
#include "toolkit/file_dialogs.h"
#include "toolkit/message_box.h"

namespace {

// A step that photographs the box, ticks its check box when asked and clicks a button.
TXDialogStep Click(const QString& button, const QString& page, bool tick = false) {
  // The returned step finds the button by its object name, so `button` must match one of the box's
  // buttons.
  return [=](QDialog& dialog) {
    // The check box is looked up by the object name "CheckBox" and ticked only when asked.
    if (tick) dialog.findChild<QCheckBox*>("CheckBox")->setChecked(true);
    SaveScreenshot(dialog, page);
    auto* b = dialog.findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button.toStdString();
    b->click();
  };
}

TEST(MessageBoxTest, EachButtonSetAnswersWithItsResults) {
  struct Case {
    TXMsgButtons Buttons;
    TXMsgIcon Icon;
    const char* Click;
    TXModalResult Result;
  };
  using B = TXMsgButtons;
  using R = TXModalResult;
  using I = TXMsgIcon;
  // Results go by role, not by label: Stop answers mrYes and Continue mrNo, while Back and Delete
  // answer mrOK.
  const Case cases[] = {
      {B::mbOK, I::miWarning, "OK", R::mrOK},
      {B::mbOKCancel, I::miWarning, "Cancel", R::mrCancel},
      {B::mbStopContinue, I::miQuestion, "Stop", R::mrYes},
      {B::mbStopContinue, I::miQuestion, "Continue", R::mrNo},
      {B::mbBackExit, I::miWarning, "Back", R::mrOK},
      {B::mbDeleteCancel, I::miQuestion, "Delete", R::mrOK},
      {B::mbOK, I::miError, "OK", R::mrOK},
      {B::mbOK, I::miInformation, "OK", R::mrOK},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Click);
    // Screenshots are numbered by case, e.g. "2-Stop" for the first Stop/Continue case.
    PushDialogStep(Click(c.Click, QStringLiteral("%1-%2").arg(i++).arg(c.Click)));
    const TXMessageResult answer = MessageBox(nullptr, "Brindle Marisol", "Do you really want to stop the scan?",
                                              c.Icon, c.Buttons, "Do not ask again");
    EXPECT_EQ(answer.Result, c.Result);
    // A check box is shown in every case but never ticked, so Checked stays false.
    EXPECT_FALSE(answer.Checked);
  }
}

TEST(MessageBoxTest, BackExitReturnsTheCheckBoxAndEscapeTakesTheDefault) {
  // Ticks the box, then presses Exit.
  PushDialogStep(Click("Exit", "exit-ticked", true));
  TXMessageResult answer = MessageBox(nullptr, "Brindle Marisol",
                                      "Unsaved files will be lost. Do you want to leave the program?",
                                      TXMsgIcon::miWarning, TXMsgButtons::mbBackExit, "Yes, I want to exit");
  // Exit answers mrCancel, and the ticked box comes back as Checked.
  EXPECT_EQ(answer.Result, TXModalResult::mrCancel);
  EXPECT_TRUE(answer.Checked);

  // Closing by the title bar or Escape answers like the default button.
  for (auto [buttons, expected] : {std::pair{TXMsgButtons::mbStopContinue, TXModalResult::mrNo},
                                   std::pair{TXMsgButtons::mbBackExit, TXModalResult::mrCancel},
                                   std::pair{TXMsgButtons::mbDeleteCancel, TXModalResult::mrCancel}}) {
    // Rejecting stands for Escape or the title bar's close button.
    PushDialogStep([](QDialog& dialog) { dialog.reject(); });
    answer = MessageBox(nullptr, "t", "x", TXMsgIcon::miQuestion, buttons);
    EXPECT_EQ(answer.Result, expected);
  }
}

// Types `name` into Qt's file dialog and confirms with its own button.
TXDialogStep Type(const QString& name, const QString& page) {
  // Presses the Ok-role button when the box has one and otherwise the first button in the box.
  return [=](QDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    SaveScreenshot(dialog, page);
    dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok) != nullptr
        ? dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click()
        : dialog.findChild<QDialogButtonBox*>("buttonBox")->buttons().front()->click();
  };
}

TEST(FileDialogTest, SaveAddsTheDefaultExtensionAndOpenNeedsAnExistingFile) {
  QTemporaryDir dir;
  TXFileDialogOptions options;
  options.Title = "Save memory card image file";
  options.Filter = "Memory card image files (*.bin)|*.bin";
  options.DefaultExt = "bin";
  // The starting name puts the dialog in the temporary folder, so a bare "card" typed there
  // resolves inside it.
  options.FileName = QDir(dir.path()).filePath("old.bin").toStdString();
  PushDialogStep(Type("card", "save"));
  const auto saved = SaveFileDialog(nullptr, options);
  ASSERT_TRUE(saved.has_value());
  // DefaultExt completes "card" to "card.bin".
  EXPECT_EQ(*saved, QDir(dir.path()).filePath("card.bin").toStdString());

  PushDialogStep([](QDialog& dialog) { dialog.reject(); });
  // A rejected dialog gives no value at all, not an empty path.
  EXPECT_FALSE(SaveFileDialog(nullptr, options).has_value());

  // The open dialog needs an existing file, so an empty card.bin is written first.
  QFile file(QDir(dir.path()).filePath("card.bin"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  options.Title = "Open memory card image file";
  options.FileName = QDir(dir.path()).filePath("card.bin").toStdString();
  PushDialogStep(Type("card.bin", "open"));
  // value_or("") makes a dialog that gave nothing fail as an empty string.
  EXPECT_EQ(OpenFileDialog(nullptr, options).value_or(""), QDir(dir.path()).filePath("card.bin").toStdString());
}

TEST(FileDialogTest, FolderDialogReturnsTheChosenFolder) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("restored");
  // Captures `dir` by reference; the step runs inside FolderDialog below, while `dir` is still
  // alive.
  PushDialogStep([&](QDialog& dialog) {
    auto& files = static_cast<QFileDialog&>(dialog);
    files.setDirectory(dir.path());
    files.selectFile(QDir(dir.path()).filePath("restored"));
    SaveScreenshot(dialog, "folder");
    dialog.accept();
  });
  const auto folder = FolderDialog(nullptr, "Select folder", "Select the folder for the restored files");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, QDir(dir.path()).filePath("restored").toStdString());
  // Each step is used by exactly one dialog, so none is left over for a later test.
  EXPECT_EQ(PendingDialogSteps(), 0);
}

}  // namespace
