// A wizard window: header, page panel and command bar, following the host-window protocol.
#pragma once

#include <QComboBox>
#include <QPushButton>
#include <QWidget>

#include "core/object/observable.h"
#include "core/wizard/control_intf.h"
#include "core/wizard/wizard_window.h"
#include "toolkit/frame.h"
#include "toolkit/wiz_top_panel.h"

class TXWizardFrm : public QWidget, public IXWizardWindowView, public IXWizardHost<QWidget> {
  Q_OBJECT

 public:
  // `engineObservable` becomes the owner of the window's observable when it is an engine.
  explicit TXWizardFrm(IXObservable* engineObservable = nullptr, QWidget* parent = nullptr);
  ~TXWizardFrm() override;

  // The observable on which the buttons and commands raise their aspects.
  TXObservable& Observable() { return *Observable_; }
  // Where About and Help go; the window's own observable unless set.
  void SetAppObservable(IXObservable* observable) { AppObservable_ = observable; }
  TXWizardWindowProtocol& Protocol() { return Protocol_; }

  TXWizTopPanel* TopPanel() const { return TopPanel_; }
  TXPagePanel* MainPanel() const { return MainPanel_; }
  QWidget* ComposerPanel() const { return ComposerPanel_; }
  QComboBox* ModeComboBox() const { return ModeComboBox_; }
  QPushButton* AboutButton() const { return AboutButton_; }
  QPushButton* BackButton() const { return BackButton_; }
  QPushButton* NextButton() const { return NextButton_; }
  QPushButton* CancelButton() const { return CancelButton_; }
  QPushButton* HelpButton() const { return HelpButton_; }

  // Sets the texts from the language pack (design captions where it has none).
  virtual void Localize();
  // The language callback.
  void DoLocalize() { Localize(); }
  // Normal state, 640 by 480 at the current position.
  void SetNormalSize();
  // Maximises without asking the pages.
  void Maximize();
  // Closes without the close request (the program is terminating).
  void ForceClose();

  // IXWizardWindowView
  void SetHeaderVisible(bool visible) override;
  void SetHeaderCaption(const std::string& caption) override;
  void SetHeaderProgress(int position) override;
  void SetHeaderProgressVisible(bool visible) override;
  void SetButton(TXWizardButton button, const std::string& caption, bool visible, bool enabled) override;
  void SetModeVisible(bool visible) override;
  // IXWizardHost
  QWidget* GetPagePanel() override { return MainPanel_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Runs `change` without treating it as the user's command.
  template <class F>
  void Own(F change);

  TXOwned<TXObservable> Observable_;
  IXObservable* AppObservable_ = nullptr;
  TXWizardWindowProtocol Protocol_;
  TXWizTopPanel* TopPanel_;
  TXPagePanel* MainPanel_;
  QWidget* ComposerPanel_;
  QComboBox* ModeComboBox_;
  QPushButton* AboutButton_;
  QPushButton* BackButton_;
  QPushButton* NextButton_;
  QPushButton* CancelButton_;
  QPushButton* HelpButton_;
  bool OwnChange_ = false;
  bool Forced_ = false;
};
