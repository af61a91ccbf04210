/*
 * Shows a modal window that names the card cluster that failed to read and offers four answers:
 * ignore all such errors, skip this one, skip a typed number, or finish. For each question the
 * asker builds a fresh window. Load copies the question's numbers and preselected answer into it,
 * exec waits for the user, and Store writes the chosen answer and the typed count back into the
 * same question. The constructor calls Localize once, which takes every caption from the current
 * language.
 */
#include "recovery/wizard/cluster_error_frm.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "core/language/lg.h"
#include "core/language/text_format.h"
#include "core/language/text_id.h"
#include "toolkit/artwork.h"

namespace {

// Looks up the text for `id` in the current language.
QString Text(TXTextID id) { return QString::fromStdString(CurrentLanguage().GetText(id)); }

// The skip-several caption holds a run of blanks where the number edit sits:
// the words before it and after it.
std::pair<QString, QString> AroundTheEdit(const QString& caption) {
  // Splits at the first double blank; for example, "Skip  clusters" gives "Skip" before the edit
  // and "clusters" after it. With no double blank, the whole trimmed caption goes on the button
  // and the label after the edit stays empty.
  const int gap = caption.indexOf(QStringLiteral("  "));
  if (gap < 0) return {caption.trimmed(), QString()};
  return {caption.left(gap).trimmed(), caption.mid(gap).trimmed()};
}

}  // namespace

TXDRClusterErrorFrm::TXDRClusterErrorFrm(QWidget* parent) : QDialog(parent) {
  setObjectName("ClusterErrorFrm");
  setModal(true);
  // Drops the title bar's context help button; the window has no help to show.
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* icon = new QLabel(this);
  icon->setPixmap(ThemeIcon("dialog-error").pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  ClusterLabel = new QLabel(this);
  ClusterLabel->setObjectName("ClusterLabel");
  SizeLabel = new QLabel(this);
  SizeLabel->setObjectName("SizeLabel");
  auto* texts = new QVBoxLayout;
  texts->addWidget(ClusterLabel);
  texts->addWidget(SizeLabel);
  texts->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addSpacing(12);
  top->addLayout(texts, 1);

  auto* group = new QGroupBox(this);
  group->setObjectName("WhatNow");
  IgnoreAllButton = new QRadioButton(group);
  IgnoreAllButton->setObjectName("IgnoreAll");
  SkipOneButton = new QRadioButton(group);
  SkipOneButton->setObjectName("SkipOne");
  SkipManyButton = new QRadioButton(group);
  SkipManyButton->setObjectName("SkipMany");
  // Holds 10 only until Load puts the question's own SkipCount here.
  SkipCountEdit = new QLineEdit(QStringLiteral("10"), group);
  SkipCountEdit->setObjectName("SkipCount");
  SkipCountEdit->setFixedWidth(81);
  ClustersWord_ = new QLabel(group);
  FinishButton = new QRadioButton(group);
  FinishButton->setObjectName("Finish");
  IgnoreAllButton->setChecked(true);
  auto* skipRow = new QHBoxLayout;
  skipRow->addWidget(SkipManyButton);
  skipRow->addWidget(SkipCountEdit);
  skipRow->addWidget(ClustersWord_);
  skipRow->addStretch();
  auto* choices = new QVBoxLayout(group);
  choices->addWidget(IgnoreAllButton);
  choices->addWidget(SkipOneButton);
  choices->addLayout(skipRow);
  choices->addWidget(FinishButton);
  // Typing a count means skipping that many.
  connect(SkipCountEdit, &QLineEdit::textEdited, SkipManyButton, [this] { SkipManyButton->setChecked(true); });

  OKButton = new QPushButton(this);
  OKButton->setObjectName("OK");
  OKButton->setDefault(true);
  // OK is the only button and simply accepts; the answer comes from whichever radio button is
  // checked.
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 16, 12, 8);
  layout->addLayout(top);
  layout->addWidget(group);
  layout->addLayout(buttons);
  Localize();
  setMinimumSize(320, 237);
}

void TXDRClusterErrorFrm::Localize() {
  setWindowTitle(Text("$810012DE"_tx));
  // The group box has no member of its own; it is reached as IgnoreAllButton's parent, which the
  // constructor set to that group.
  static_cast<QGroupBox*>(IgnoreAllButton->parentWidget())->setTitle(Text("$8600FB4A"_tx));
  // Joins two texts into one caption, in the form "first (second)".
  IgnoreAllButton->setText(Text("$8200E1E0"_tx) + " (" + Text("$8300BE50"_tx) + ")");
  SkipOneButton->setText(Text("$82009214"_tx));
  const auto [before, after] = AroundTheEdit(Text("$8200817A"_tx));
  SkipManyButton->setText(before);
  ClustersWord_->setText(after);
  FinishButton->setText(Text("$8200452A"_tx));
  OKButton->setText(Text("$81004792"_tx));
}

// Preselects the button for q.Preselected(); any value other than skip-one, skip-many or finish
// falls back to Ignore all.
void TXDRClusterErrorFrm::Load(const TXDRClusterErrorDialog& q) {
  ClusterLabel->setText(QString::fromStdString(FormatLgText("$8200B100"_tx, q.ClusterNumber, q.ClusterCount)));
  SizeLabel->setText("(" + QString::fromStdString(FormatLgText("$8300FDA3"_tx, q.ClusterSize)) + ")");
  SkipCountEdit->setText(QString::number(q.SkipCount));
  switch (q.Preselected()) {
    case ceSkipOne: SkipOneButton->setChecked(true); break;
    case ceSkipMany: SkipManyButton->setChecked(true); break;
    case ceFinish: FinishButton->setChecked(true); break;
    default: IgnoreAllButton->setChecked(true); break;
  }
}

void TXDRClusterErrorFrm::Store(TXDRClusterErrorDialog& q) const {
  // Hands over the edit's raw text; reading it as a number is left to the question.
  q.SetSkipCountText(SkipCountEdit->text().toStdString());
  // Tests the buttons in a fixed order; when none of the first three is checked, the answer is
  // Ignore all.
  q.Choice = SkipOneButton->isChecked()    ? ceSkipOne
             : SkipManyButton->isChecked() ? ceSkipMany
             : FinishButton->isChecked()   ? ceFinish
                                           : ceIgnoreAll;
}

void TXDRClusterErrorWindowAsker::Ask(TXDRClusterErrorDialog& question) {
  // Builds a new window on the stack for each question, parented to the asker's widget.
  TXDRClusterErrorFrm window(Parent_);
  window.Load(question);
  // Sizing comes first, so that rect() reflects the final size when the window is centred.
  window.adjustSize();
  // Centres the window on the primary screen's available area; when there is no primary screen, it
  // stays wherever Qt places it.
  if (const QScreen* screen = QApplication::primaryScreen())
    window.move(screen->availableGeometry().center() - window.rect().center());
  window.show();
  // The hook sees the window already shown, before exec blocks for the user.
  if (OnShown) OnShown(window);
  // Closed by its title bar, it answers as shown: there is no cancel here.
  window.exec();
  // Stores the answer however the window was closed.
  window.Store(question);
}
