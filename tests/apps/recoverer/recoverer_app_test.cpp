// The recovery program in this process: its window, the about dialog and the two viewers.
#include "apps/recoverer/recoverer_app.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <cstdlib>

#include "apps/recoverer/uniq.h"
#include "recovery/wizard/lyx_frm.h"
#include "recovery/wizard/lyx_view_gear.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/wizard/wizard_rig.h"
#include "toolkit/dialog_script.h"

namespace {

TEST(RecovererApp, AboutHelpAndLicenceShowTheirTexts) {
  TempDir dir;
  ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  QString about, license, help;
  bool ran = false;
  const char* argv[] = {"recoverer"};
  const int code = RunRecoverer(1, argv, [&](TUniQ& uniq) {
    ran = true;
    TXLyxFrm& window = uniq.MainWindow();
    EXPECT_EQ(window.windowTitle(), "Brindle Marisol");
    EXPECT_TRUE(window.ModeComboBox()->isVisible());
    EXPECT_EQ(window.ModeComboBox()->currentIndex(), 0) << "always starts in typical mode";
    Shoot(window, "main");
    // The steps are queued in the order the dialogs are expected to appear. The licence viewer
    // opens from inside the about dialog, so its step is queued second and both are in place
    // before the about button is clicked.
    PushDialogStep([&](QDialog& dialog) {
      about = dialog.findChild<QLabel*>("AboutContent")->text();
      Shoot(dialog, "about");
      // The licence link opens the licence viewer over the about dialog.
      Q_EMIT dialog.findChild<QLabel*>("AboutContent")->linkActivated(QString::number(actLicense));
      // Accepting closes the about dialog only after the licence link has been emitted, so the
      // licence step has its dialog to handle.
      dialog.accept();
    });
    PushDialogStep([&](QDialog& dialog) {
      license = dialog.findChild<QTextBrowser*>()->toPlainText();
      EXPECT_EQ(dialog.windowTitle(), "License Agreement");
      Shoot(dialog, "license");
      dialog.reject();
    });
    // Both queued steps must already exist here, because the licence dialog appears while the
    // about dialog is still up.
    window.AboutButton()->click();
    PushDialogStep([&](QDialog& dialog) {
      help = dialog.findChild<QTextBrowser*>()->toPlainText();
      Shoot(dialog, "help");
      dialog.reject();
    });
    window.HelpButton()->click();
    // Zero left means every queued step ran, so each of the three dialogs actually opened.
    EXPECT_EQ(PendingDialogSteps(), 0);
    window.ForceClose();
  });
  EXPECT_TRUE(ran);
  // The callback ends with ForceClose, and the program still reports 0.
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(about.contains("Version")) << about.toStdString();
  EXPECT_TRUE(about.contains("License Agreement"));
  EXPECT_GT(license.size(), 100);
  EXPECT_GT(help.size(), 100);
  EXPECT_EQ(TUniQ::SupportAddress().rfind("file://", 0), 0u);
  EXPECT_NE(TUniQ::SupportAddress().find("README.md#getting-help"), std::string::npos);
}

}  // namespace
