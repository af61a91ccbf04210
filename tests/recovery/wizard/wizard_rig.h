// The whole recovery wizard in a real window over a real engine, driven through its own
// buttons, with a screenshot of every page it reaches.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <set>
#include <string>

#include "apps/recoverer/lang/recoverer_lang.h"
#include "core/language/app_wizard.h"
#include "core/wizard/wizard_aspects.h"
#include "recovery/engine/lyx_ini.h"
#include "recovery/wizard/action_frm.h"
#include "recovery/wizard/disk_frm.h"
#include "recovery/wizard/lyx_view_gear.h"
#include "toolkit/dialog_script.h"
#include "toolkit/qt_main_waker.h"

// "name" at 96 dpi, "name@2x" when the screen is scaled.
inline QString ScaledName(const QString& name) {
  return qEnvironmentVariable("QT_SCALE_FACTOR") == "2" ? name + "@2x" : name;
}

// Saves `widget` without running the event loop (safe inside a notification).
inline void Shoot(QWidget& widget, const QString& page) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  QString name = QStringLiteral("%1.%2-%3").arg(info->test_suite_name(), info->name(), ScaledName(page));
  name.replace('/', '_');
  widget.grab().save(QDir(QStringLiteral(BRINDLE_SCREENSHOT_DIR)).filePath(name + ".png"), "PNG");
}

inline const char* PageName(TXLyxPageID id) {
  static const char* names[] = {"none",     "welcome",   "action", "imagefiledisk", "imagefile", "imagefilefinish",
                                "disk",     "filetypes", "scanning", "images",      "restoring", "finish"};
  return names[static_cast<int>(id)];
}

class WizardRig {
 public:
  WizardRig() {
    Wizard.AppID = 7000;
    Wizard.AppVer = 500;
    Wizard.AddLanguage(RecovererLgStream().Data.DataStream);
    Wizard.SelectStartLanguage();
    Ini->Reset();
    Engine = CreateLyxEngine(*Ini, Waker, TXOwned<TXDRViewGear>(Make<TXLyxViewGear>().release()));
    View = &static_cast<TXLyxViewGear&>(Engine->ViewGear());
    View->PageGear().Subscribe(TXWizardCustomPageChangedAspect::Class, TXHandler(this, &WizardRig::PageChanged));
    Window().show();
    Visited.push_back(View->CurrentPage());
    Shoot(Window(), PageName(View->CurrentPage()));
  }
  ~WizardRig() {
    ClearDialogSteps();
    View->PageGear().UnsubscribeObject(this);
    Engine.reset();
  }

  TXLyxFrm& Window() { return View->Window(); }
  TXLyxPageID Page() const { return View->CurrentPage(); }

  // Clicks a button of the window and runs the loop until `page` is current.
  bool Click(QAbstractButton* button, TXLyxPageID page, int timeoutMs = 60000) {
    EXPECT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    button->click();
    return WaitFor(page, timeoutMs);
  }
  bool WaitFor(TXLyxPageID page, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (Page() != page && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return Page() == page;
  }

  // Queues the folder dialog's answer: `folder`, confirmed with its own button.
  static void AnswerFolder(const std::string& folder) {
    PushDialogStep([folder](QDialog& dialog) {
      auto& files = static_cast<QFileDialog&>(dialog);
      const QString path = QString::fromStdString(folder);
      files.setDirectory(QFileInfo(path).path());
      files.selectFile(path);
      Shoot(dialog, "folder-dialog");
      dialog.accept();
    });
  }
  // Queues a file dialog's answer: `path` typed into its name field and confirmed.
  static void AnswerFile(const std::string& path, const QString& shot) {
    PushDialogStep([path, shot](QDialog& dialog) {
      auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(edit, nullptr);
      edit->setText(QString::fromStdString(path));
      Shoot(dialog, shot);
      auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
      box->buttons().front()->click();
    });
  }
  // Queues a message box's answer: the button named `button`.
  static void AnswerMessage(const QString& button, const QString& shot, std::string* text = nullptr) {
    PushDialogStep([=](QDialog& dialog) {
      if (text != nullptr) {
        for (auto* label : dialog.findChildren<QLabel*>())
          if (label->text().size() > static_cast<qsizetype>(text->size())) *text = label->text().toStdString();
      }
      Shoot(dialog, shot);
      auto* b = dialog.findChild<QPushButton*>(button);
      ASSERT_NE(b, nullptr) << button.toStdString();
      b->click();
    });
  }

  TXAppWizard Wizard;
  TXQtMainWaker Waker;
  TXOwned<TXLyxIni> Ini = Make<TXLyxIni>();
  TXOwned<TXLyxEngine> Engine;
  TXLyxViewGear* View = nullptr;
  std::vector<TXLyxPageID> Visited;

 private:
  void PageChanged(IXNotification&) {
    Visited.push_back(Page());
    Shoot(Window(), PageName(Page()));
  }
};
