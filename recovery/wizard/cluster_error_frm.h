// The window that asks what to do about a cluster of the card that cannot be read.
#pragma once

#include <QDialog>
#include <functional>

#include "recovery/engine/cluster_error.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TXDRClusterErrorFrm : public QDialog {
 public:
  explicit TXDRClusterErrorFrm(QWidget* parent = nullptr);

  // Shows the question's numbers and preselects the answer its previous choice calls for.
  void Load(const TXDRClusterErrorDialog& question);
  // The chosen answer and the typed skip count, into the question.
  void Store(TXDRClusterErrorDialog& question) const;

  QLabel* ClusterLabel;
  QLabel* SizeLabel;
  QRadioButton* IgnoreAllButton;
  QRadioButton* SkipOneButton;
  QRadioButton* SkipManyButton;
  QLineEdit* SkipCountEdit;
  QRadioButton* FinishButton;
  QPushButton* OKButton;

 private:
  void Localize();
  QLabel* ClustersWord_;
};

// Asks in that window, modally, in the main thread: what the recovery program
// installs on its engine for card images.
class TXDRClusterErrorWindowAsker : public IXClusterErrorAsker {
 public:
  explicit TXDRClusterErrorWindowAsker(QWidget* parent = nullptr) : Parent_(parent) {}
  void Ask(TXDRClusterErrorDialog& question) override;
  // Called with the window once it is shown, before it waits for the user.
  std::function<void(TXDRClusterErrorFrm&)> OnShown;

 private:
  QWidget* Parent_;
};
