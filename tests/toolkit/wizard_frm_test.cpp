/*
 * Runs TXDemoWizard in a real TXWizardFrm and checks how the window follows the page gear. It
 * covers button visibility and texts on each page, the progress header, and Cancel through the
 * work page's Stop/Continue question. A language change must re-text every control, and
 * maximising, resizing and closing are refused on pages that do not allow them. Each test starts
 * on the welcome page under the English texts, and the fixture records the gear's cancel actions,
 * so a test can tell whether a cancel got past CanCancel.
 */
#include "toolkit/wizard_frm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <map>

#include "tests/core/engine/recorder.h"
#include "tests/core/wizard/test_language.h"
#include "tests/toolkit/demo_wizard.h"
#include "tests/toolkit/screenshot.h"
#include "toolkit/dialog_script.h"

namespace {

using P = TXDemoPageID;

// Texts for every id the demo and the window ask for; the window adds arrows to Back and Next,
// giving "< Back" and "Next >".
const TXTestTexts kEnglish = {
    {"$8100257F"_tx, "Back"},
    {"$81002000"_tx, "Next"},
    {"$8100BEF5"_tx, "Cancel"},
    {"$81002A49"_tx, "Stop"},
    {"$81008CFE"_tx, "About"},
    {"$81007E5A"_tx, "Help"},
    {"$8100681A"_tx, "Brindle Marisol"},
    {"$81004BE2"_tx, "Select drive"},
    {"$8100503A"_tx, "Scanning"},
    {"$81006FF9"_tx, "Recovery finished"},
    {"$8100ED30"_tx, "About the Program"},
    {"$8200EF6D"_tx, "This program finds lost and deleted photos, videos and sounds on memory cards and copies "
                     "them to a folder of your choice. Insert the card and press Next."},
    {"$820090F9"_tx, "Select the drive of your memory card or camera"},
    {"$82001FA7"_tx, "Drives are only ever read: nothing is written to the card while it is scanned."},
    {"$8200BCF5"_tx, "Status"},
    {"$8200BCF6"_tx, "Found files appear here while the scan runs."},
};

// A second language with a different text for every id.
const TXTestTexts kCroatian = {
    {"$8100257F"_tx, "Natrag"},
    {"$81002000"_tx, "Dalje"},
    {"$8100BEF5"_tx, "Odustani"},
    {"$81002A49"_tx, "Zaustavi"},
    {"$81008CFE"_tx, "O programu"},
    {"$81007E5A"_tx, "Pomoć"},
    {"$8100681A"_tx, "Brindle Marisol hrvatski"},
    {"$81004BE2"_tx, "Odaberite pogon"},
    {"$8100503A"_tx, "Pretraživanje"},
    {"$81006FF9"_tx, "Oporavak završen"},
    {"$8100ED30"_tx, "O programu"},
    {"$8200EF6D"_tx, "Program pronalazi izgubljene i obrisane fotografije, videozapise i zvukove na memorijskim "
                     "karticama i sprema ih u mapu po vašem izboru. Umetnite karticu i pritisnite Dalje."},
    {"$820090F9"_tx, "Odaberite pogon memorijske kartice ili fotoaparata"},
    {"$82001FA7"_tx, "Pogoni se samo čitaju: ništa se ne zapisuje na karticu dok se pretražuje."},
    {"$8200BCF5"_tx, "Stanje"},
    {"$8200BCF6"_tx, "Pronađene datoteke pojavljuju se ovdje tijekom pretraživanja."},
};

class WizardFrmTest : public ::testing::Test {
 protected:
  // The cancel recorder subscribes before Start, so no cancel action raised later is missed.
  void SetUp() override {
    UseLanguage(kEnglish);
    Wizard = std::make_unique<TXDemoWizard>();
    Wizard->Gear->Subscribe(TXActionCancelAspect::Class, GearActions.Handler());
    Wizard->Window.show();
    Wizard->Gear->Start();
    QApplication::processEvents();
  }
  // The wizard goes first, then any unused dialog steps and the language, so nothing carries over
  // to the next test.
  void TearDown() override {
    Wizard.reset();
    ClearDialogSteps();
    ClearLanguage();
  }

  TXWizardFrm& Window() { return Wizard->Window; }
  // A failed ASSERT here ends only this helper, not the calling test.
  void Click(QPushButton* button) {
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    button->click();
    QApplication::processEvents();
  }

  std::unique_ptr<TXDemoWizard> Wizard;
  TXRecorder GearActions;
};

TEST_F(WizardFrmTest, TheButtonsWalkThePagesAndTheHeaderFollows) {
  TXWizardFrm& w = Window();
  EXPECT_EQ(w.TopPanel()->PageCaption(), "Brindle Marisol");
  EXPECT_FALSE(w.BackButton()->isVisible());
  EXPECT_EQ(w.NextButton()->text(), "Next >");
  EXPECT_TRUE(w.ModeComboBox()->isVisible());
  EXPECT_TRUE(Wizard->Welcome->isVisible());
  EXPECT_FALSE(SaveScreenshot(w, "1-welcome").isEmpty());

  Click(w.NextButton());
  EXPECT_EQ(Wizard->Current(), P::dpChoose);
  EXPECT_FALSE(Wizard->Welcome->isVisible());
  EXPECT_TRUE(Wizard->Choose->isVisible());
  EXPECT_EQ(w.BackButton()->text(), "< Back");
  EXPECT_FALSE(w.ModeComboBox()->isVisible());
  SaveScreenshot(w, "2-choose");

  Click(w.NextButton());
  EXPECT_EQ(Wizard->Current(), P::dpWork);
  // Entering the work page shows the bar and starts it at 0.
  EXPECT_TRUE(w.TopPanel()->ShowProgress());
  EXPECT_EQ(w.TopPanel()->Progress(), 0);
  w.SetHeaderProgress(400);
  SaveScreenshot(w, "3-work");

  // Cancel asks; Continue keeps the page, Stop goes on to the target page.
  PushDialogStep([](QDialog& d) {
    SaveScreenshot(d, "4-ask");
    d.findChild<QPushButton*>("Continue")->click();
  });
  // Continue makes CanCancel refuse: the page stays and no cancel action is raised.
  Click(w.CancelButton());
  EXPECT_EQ(Wizard->Current(), P::dpWork);
  EXPECT_TRUE(GearActions.Seen.empty());
  PushDialogStep([](QDialog& d) { d.findChild<QPushButton*>("Stop")->click(); });
  // Stop lets the cancel through: one cancel action, and the page moves to the work page's
  // CancelTo, dpDone.
  Click(w.CancelButton());
  EXPECT_EQ(Wizard->Current(), P::dpDone);
  EXPECT_EQ(GearActions.Seen, std::vector<std::string>{"TXActionCancelAspect"});
  // The done page has no progress, so the bar is hidden.
  EXPECT_FALSE(w.TopPanel()->ShowProgress());
  EXPECT_TRUE(Wizard->Work->isVisible());  // shared by the work and done pages
  SaveScreenshot(w, "5-done");

  // Back at the start, a page with progress shows it again from 0.
  Click(w.CancelButton());
  // Done cancels back to welcome; the 700 set on the choose page must not carry over when Next
  // reaches the work page again.
  Click(w.NextButton());
  w.SetHeaderProgress(700);
  Click(w.NextButton());
  EXPECT_TRUE(w.TopPanel()->ShowProgress());
  EXPECT_EQ(w.TopPanel()->Progress(), 0);
}

// The texts of every visible label, button and group box of `window`.
std::map<QWidget*, QString> VisibleTexts(QWidget& window) {
  // Later matches overwrite earlier ones; labels with empty text are skipped, but buttons are kept
  // even when empty.
  std::map<QWidget*, QString> texts;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && !l->text().isEmpty()) texts[w] = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) texts[w] = b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) texts[w] = g->title();
  }
  return texts;
}

TEST_F(WizardFrmTest, ALanguageChangeReTextsEveryVisibleControl) {
  TXWizardFrm& w = Window();
  // Two Next clicks: welcome to choose, then choose to work.
  for (QPushButton* b : {w.NextButton(), w.NextButton()}) Click(b);  // to the work page, with its progress
  ASSERT_EQ(Wizard->Current(), P::dpWork);
  w.SetHeaderProgress(600);
  const std::map<QWidget*, QString> before = VisibleTexts(w);
  // At least six visible texts: header, frame title and body, Cancel, About and Help.
  ASSERT_GE(before.size(), 6u);  // header, frame title and text, Cancel, About, Help
  SaveScreenshot(w, "english");

  UseLanguage(kCroatian);
  QApplication::processEvents();
  const std::map<QWidget*, QString> after = VisibleTexts(w);
  for (const auto& [widget, text] : before) {
    SCOPED_TRACE(widget->objectName().toStdString() + ": " + text.toStdString());
    ASSERT_TRUE(after.contains(widget));
    // The two languages differ for every id, so any control that kept its English text fails here.
    EXPECT_NE(after.at(widget), text);
  }
  // The suffix is kept and put after the new header text.
  EXPECT_EQ(w.TopPanel()->PageCaption(), "Pretraživanje...");
  EXPECT_EQ(w.CancelButton()->text(), "Odustani");
  EXPECT_EQ(Wizard->Work->Group->title(), "Stanje");
  SaveScreenshot(w, "croatian");

  // Hidden frames are re-texted too, and show the new language when their page comes.
  EXPECT_EQ(Wizard->Welcome->Group->title(), "O programu");
  // The question's buttons speak the new language as well.
  QString stop;
  PushDialogStep([&](QDialog& d) {
    auto* button = d.findChild<QPushButton*>("Stop");
    stop = button->text();
    button->click();
  });
  Click(w.CancelButton());
  EXPECT_EQ(stop, "Zaustavi");
  // Stop moves on to dpDone, whose header takes the suffix "!".
  EXPECT_EQ(w.TopPanel()->PageCaption(), "Oporavak završen!");
}

TEST_F(WizardFrmTest, MaximisingIsUndoneOnPagesThatRefuseItAndKeptWhereAllowed) {
  TXWizardFrm& w = Window();
  const QSize size = w.size();
  w.showMaximized();
  QApplication::processEvents();
  QApplication::processEvents();
  // The welcome page refuses resizing, so the maximise is undone and the earlier size comes back.
  EXPECT_FALSE(w.isMaximized());
  EXPECT_EQ(w.size(), size);

  // GoToPage moves straight to the work page without clicking through the pages before it.
  Wizard->Gear->GoToPage(P::dpWork);
  w.showMaximized();
  QApplication::processEvents();
  // The work page allows resizing, so the maximise stays.
  EXPECT_TRUE(w.isMaximized());
  SaveScreenshot(w, "maximised-work");
}

TEST_F(WizardFrmTest, ARefusedResizeKeepsTheWindowRectangle) {
  TXWizardFrm& w = Window();
  const QSize size = w.size();
  w.resize(800, 600);
  QApplication::processEvents();
  QApplication::processEvents();
  // The welcome page refuses the resize, so the window keeps its size.
  EXPECT_EQ(w.size(), size);

  Wizard->Gear->GoToPage(P::dpWork);
  w.resize(800, 600);
  QApplication::processEvents();
  EXPECT_EQ(w.size(), QSize(800, 600));
  w.SetNormalSize();  // the window's own change needs no permission
  Wizard->Gear->GoToPage(P::dpDone);
  QApplication::processEvents();
  // SetNormalSize is not asked of the page, so moving on to the non-resizable done page leaves the
  // window at 640x480.
  EXPECT_EQ(w.size(), QSize(640, 480));
}

// The welcome page may close directly: close succeeds and the gear raises one cancel action.
TEST_F(WizardFrmTest, ClosingOnAPageThatMayCloseDirectlyCancelsWorkAndCloses) {
  TXWizardFrm& w = Window();
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(GearActions.Seen, std::vector<std::string>{"TXActionCancelAspect"});
}

// On the work page, closing asks the Stop/Continue question; Continue keeps the window open and
// raises no cancel.
TEST_F(WizardFrmTest, ARefusedCloseKeepsTheWindowOpen) {
  TXWizardFrm& w = Window();
  Wizard->Gear->GoToPage(P::dpWork);
  PushDialogStep([](QDialog& d) { d.findChild<QPushButton*>("Continue")->click(); });
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(Wizard->Current(), P::dpWork);
  EXPECT_TRUE(GearActions.Seen.empty());
}

}  // namespace
