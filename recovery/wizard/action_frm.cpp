// The action page.
#include "recovery/wizard/action_frm.h"

#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "recovery/engine/found_file_aspects.h"
#include "toolkit/artwork.h"

namespace {

// Builds one explanation for the third column: word wrap lets long texts fill that stretching
// column, and top alignment keeps each text level with its button and icon. The caller sets bold
// only for the first option's text.
QLabel* Explanation(const char* text, bool bold, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  return label;
}

// Sizes the icon from the style's message-box icon metric, so it matches the platform's dialog
// icons. Top alignment keeps it beside the first line of a wrapped explanation.
QLabel* InfoIcon(QWidget* parent) {
  auto* icon = new QLabel(parent);
  const int size = parent->style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
  icon->setPixmap(ThemeIcon("dialog-information").pixmap(size, size));
  icon->setAlignment(Qt::AlignTop);
  return icon;
}

}  // namespace

// Lays out one grid row per action: the radio button (with the "damaged" note under the second
// one), an info icon and the explanation. Restore starts checked, so the page reports action 0
// until the user picks another.
TXDRActionFrm::TXDRActionFrm(IXObservable* engineObservable) : TXCustomDRFrame(engineObservable) {
  auto* group = new QGroupBox(QStringLiteral("Select Action"), this);
  RestoreButton = new QRadioButton(QStringLiteral("Restore photos directly from memory card"), group);
  RestoreButton->setObjectName("RestoreButton");
  CreateImageButton = new QRadioButton(QStringLiteral("Create memory card image file"), group);
  CreateImageButton->setObjectName("CreateImageButton");
  ParseImageButton = new QRadioButton(QStringLiteral("Parse existing memory card image file"), group);
  ParseImageButton->setObjectName("ParseImageButton");
  RestoreButton->setChecked(true);
  auto* damaged = new QLabel(QStringLiteral("(for damaged or very large cards)"), group);
  damaged->setContentsMargins(16, 0, 0, 0);

  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(12, 16, 12, 12);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(12);
  // Column 0 keeps a fixed minimum width and column 2 takes all spare width, so the buttons stay
  // put and only the texts reflow.
  grid->setColumnMinimumWidth(0, 249);
  grid->setColumnStretch(2, 1);
  const char* texts[] = {
      "This is the default option that should be sufficient in most cases. If you are unsure what to do, "
      "simply use this option.",
      "You can select this option if you think your card is damaged or access to the card is slow (if you are "
      "using older USB or slow card reader). This will create memory card image file (*.bin). To actually "
      "recover images you will later have to \"Parse memory card image file\" (see below).",
      "If you already created memory card image file (*.bin) use this option to extract images from this file."};
  // buttons[i] goes with texts[i] by index, and the loop runs over exactly three of each.
  QRadioButton* buttons[] = {RestoreButton, CreateImageButton, ParseImageButton};
  int row = 0;
  for (int i = 0; i < 3; ++i) {
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(buttons[i]);
    if (i == 1) left->addWidget(damaged);
    left->addStretch(1);
    grid->addLayout(left, row, 0);
    grid->addWidget(InfoIcon(group), row, 1, Qt::AlignTop);
    grid->addWidget(Explanation(texts[i], i == 0, group), row, 2);
    grid->setRowStretch(row, 1);
    ++row;
    // Each click reports the action that is now checked, rather than the one clicked.
    connect(buttons[i], &QRadioButton::clicked, this, [this] { ReportAction(); });
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(group);
}

// Create gives 1 and Parse gives 2; anything else, Restore included, gives 0.
uint8_t TXDRActionFrm::CheckedAction() const {
  if (CreateImageButton->isChecked()) return 1;
  if (ParseImageButton->isChecked()) return 2;
  return 0;
}

void TXDRActionFrm::ReportAction() {
  // Sends a counted notification whose aspect carries the action code through this frame's
  // observable.
  auto n = NewNotification<TXDRSelectedActionAspect>(TXCountMode::cmCounted, this);
  n->GetAspect()->Action = CheckedAction();
  GetObservable().Notify(*n);
}

// A request for current data is answered by reporting the checked action again, so listeners get
// it without waiting for a click.
void TXDRActionFrm::ProcessUpdateDataNotification(IXNotification&) { ReportAction(); }
