// The uninstaller's window: welcome, progress of the uninstall, and the leftover folders.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <functional>
#include <memory>
#include <string>

#include "uninstall/dialog/shell_multi_tree_view.h"
#include "uninstall/dialog/uninstall_dlg_engine.h"

class TXUninstallDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TXUninstallDlg(QWidget* parent = nullptr);
  ~TXUninstallDlg() override;

  // Takes the engine, the design of its log, shows page 0 and sets the texts.
  void SetEngine(IXUninstallDlgEngine* engine);
  // Shows page 0, 1 or 2.
  void ShowPage(int index);
  int PageIndex() const { return PageIndex_; }

  // The progress handler the uninstall reports through.
  void Progress(int section, int percent, const std::string& text);

  // How long the application gets to close after it was asked to (milliseconds).
  int CloseWaitMs = 6000;
  // Called after each progress report has been shown (screenshots of the running page).
  std::function<void(TXUninstallDlg&)> OnProgressShown;

  // The controls, by their design names.
  QWidget* TopPanel;
  QLabel *TopImage, *PageLabel;
  QStackedWidget* Pages;
  QLabel *WelcomeTitleLabel, *WelcomeDefaultLabel, *SectionLabel, *FinishLabel;
  QProgressBar* UndoProgressBar;
  TXShellMultiTreeView* FilesTree;
  QPushButton *DeleteBtn, *DeleteAllBtn, *NextBtn, *CancelBtn;

 private:
  void SetTexts();
  void Localize();
  void ApplyDesign();
  void NextBtnClick();
  void CancelBtnClick();
  void DeleteBtnClick();
  void DeleteAllBtnClick();
  // Asks, deletes and refreshes the tree; nothing happens when the folder is not there.
  void DeleteFolder(const std::string& path);
  void ShowLeftovers();
  void Wait(int ms);

  IXUninstallDlgEngine* Engine_ = nullptr;
  TXUninstallAppInfo App_;
  int PageIndex_ = 0;
};

// The dialog component: makes the form, binds it to the engine and shows it modally.
class TXUninstallDialog {
 public:
  explicit TXUninstallDialog(IXUninstallDlgEngine& engine) : Engine_(engine) {}

  // The form's caption, also the component's.
  std::string Caption() const;
  // Shows the dialog modally; QDialog::Accepted or Rejected.
  int Execute();
  // The form while it is shown; null otherwise.
  TXUninstallDlg* Form() const { return Form_; }
  // Applied to every form before it is shown (tests shorten waits and take screenshots).
  std::function<void(TXUninstallDlg&)> OnCreateForm;

 private:
  IXUninstallDlgEngine& Engine_;
  TXUninstallDlg* Form_ = nullptr;
};
