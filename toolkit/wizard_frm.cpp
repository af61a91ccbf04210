// The wizard window.
#include "toolkit/wizard_frm.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include "core/object/aspects.h"
#include "core/language/lg.h"
#include "core/language/text_id.h"
#include "toolkit/artwork.h"

namespace {

// Falls back to the design caption when the current language has no text for the id.
QString Text(TXTextID id, const char* design) {
  const std::string text = CurrentLanguage().GetText(id);
  return QString::fromStdString(text.empty() ? std::string(design) : text);
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  b->setMinimumWidth(75);
  // With autoDefault off, Enter does not go to whichever button has focus; Next is made the one
  // default below.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TXWizardFrm::TXWizardFrm(IXObservable* engineObservable, QWidget* parent)
    : QWidget(parent),
      Observable_(Make<TXObservable>()),
      Protocol_(*this, *Observable_),
      TopPanel_(new TXWizTopPanel(this)),
      MainPanel_(new TXPagePanel(this)),
      ComposerPanel_(new QWidget(this)),
      ModeComboBox_(new QComboBox(this)),
      AboutButton_(Button("About", "About", this)),
      BackButton_(Button("Back", "< Back", this)),
      NextButton_(Button("Next", "Next >", this)),
      CancelButton_(Button("Cancel", "Cancel", this)),
      HelpButton_(Button("Help", "Help", this)) {
  // Only an engine becomes the owner; any other observable, or null, leaves the window's
  // observable without one.
  if (auto* engine = dynamic_cast<IXEngine*>(engineObservable)) Observable_->SetOwner(engine);
  setObjectName("WizardFrm");
  setMinimumSize(640, 480);
  resize(640, 480);
  TopPanel_->SetSkinImages(Picture("tile"), Picture("top"));
  TopPanel_->SetPageCaption(QStringLiteral("SubLabel"));

  auto* commandPanel = new QWidget(this);
  commandPanel->setObjectName("CommandPanel");
  auto* line = new QFrame(commandPanel);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  ComposerPanel_->setObjectName("ComposerPanel");
  ModeComboBox_->setObjectName("ModeComboBox");
  ModeComboBox_->setMinimumWidth(150);
  ModeComboBox_->hide();
  // Back, Next and Cancel stay hidden until SetButton shows them.
  BackButton_->hide();
  NextButton_->hide();
  NextButton_->setDefault(true);
  CancelButton_->hide();
  AboutButton_->setIcon(ThemeIcon("help-about"));
  HelpButton_->setIcon(ThemeIcon("help-contents"));

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 4, 8, 5);
  buttons->setSpacing(6);
  buttons->addWidget(AboutButton_);
  buttons->addWidget(ComposerPanel_, 1);
  buttons->addWidget(ModeComboBox_);
  buttons->addSpacing(2);
  buttons->addWidget(BackButton_);
  buttons->addWidget(NextButton_);
  buttons->addSpacing(2);
  buttons->addWidget(CancelButton_);
  buttons->addSpacing(2);
  buttons->addWidget(HelpButton_);
  auto* command = new QVBoxLayout(commandPanel);
  command->setContentsMargins(0, 0, 0, 0);
  command->setSpacing(0);
  command->addWidget(line);
  command->addLayout(buttons);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(TopPanel_);
  layout->addWidget(MainPanel_, 1);
  layout->addWidget(commandPanel);

  connect(BackButton_, &QPushButton::clicked, this, [this] { Protocol_.BackClicked(); });
  connect(NextButton_, &QPushButton::clicked, this, [this] { Protocol_.NextClicked(); });
  connect(CancelButton_, &QPushButton::clicked, this, [this] { Protocol_.CancelClicked(); });
  connect(AboutButton_, &QPushButton::clicked, this, [this] {
    // About and Help go to the application observable when one was set, else to the window's own,
    // and the window's observable is passed as the sender either way.
    IXObservable& target = AppObservable_ != nullptr ? *AppObservable_ : *Observable_;
    target.Notify(*NewNotification<TXActionAboutAspect>(TXCountMode::cmCounted, Observable_.get()));
  });
  connect(HelpButton_, &QPushButton::clicked, this, [this] {
    IXObservable& target = AppObservable_ != nullptr ? *AppObservable_ : *Observable_;
    target.Notify(*NewNotification<TXActionHelpAspect>(TXCountMode::cmCounted, Observable_.get()));
  });
  // Paired with the removal in the destructor.
  AddLocalizeMethod<&TXWizardFrm::DoLocalize>(this);
}

TXWizardFrm::~TXWizardFrm() { RemoveLocalizeMethod<&TXWizardFrm::DoLocalize>(this); }

void TXWizardFrm::Localize() {
  AboutButton_->setText(Text("$81008CFE"_tx, "About"));
  HelpButton_->setText(Text("$81007E5A"_tx, "Help"));
}

template <class F>
void TXWizardFrm::Own(F change) {
  // The previous flag is saved and restored rather than cleared, so a change nested in another Own
  // call does not end the outer one early; events Qt sends while change runs see the flag set.
  const bool was = OwnChange_;
  OwnChange_ = true;
  change();
  OwnChange_ = was;
}

void TXWizardFrm::SetNormalSize() {
  Own([this] {
    // Clears only the maximised and full-screen bits, then sets 640 by 480 at the current top-left
    // corner.
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    setGeometry(QRect(geometry().topLeft(), QSize(640, 480)));
  });
}

void TXWizardFrm::Maximize() {
  Own([this] { setWindowState(windowState() | Qt::WindowMaximized); });
}

void TXWizardFrm::ForceClose() {
  // The flag makes closeEvent skip both the close request and the Acted report.
  Forced_ = true;
  close();
}

void TXWizardFrm::SetHeaderVisible(bool visible) { TopPanel_->setVisible(visible); }
void TXWizardFrm::SetHeaderCaption(const std::string& caption) {
  TopPanel_->SetPageCaption(QString::fromStdString(caption));
}
void TXWizardFrm::SetHeaderProgress(int position) { TopPanel_->SetProgress(position); }
void TXWizardFrm::SetHeaderProgressVisible(bool visible) { TopPanel_->SetShowProgress(visible); }
void TXWizardFrm::SetModeVisible(bool visible) { ModeComboBox_->setVisible(visible); }

void TXWizardFrm::SetButton(TXWizardButton button, const std::string& caption, bool visible, bool enabled) {
  // Any button other than previous or next maps to Cancel.
  QPushButton* b = button == TXWizardButton::wbPrevious ? BackButton_
                   : button == TXWizardButton::wbNext   ? NextButton_
                                                        : CancelButton_;
  b->setText(QString::fromStdString(caption));
  b->setVisible(visible);
  b->setEnabled(enabled);
}

void TXWizardFrm::closeEvent(QCloseEvent* event) {
  // The protocol is asked first; a refusal ignores the event and the window stays open.
  if (!Forced_ && !Protocol_.Request(reqClose)) {
    event->ignore();
    return;
  }
  event->accept();
  if (!Forced_) Protocol_.Acted(reqClose);
}

void TXWizardFrm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Changes made through Own are the window's own and raise no request.
  if (event->type() != QEvent::WindowStateChange || OwnChange_) return;
  const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
  const Qt::WindowStates now = windowState();
  int32_t request = 0;
  if ((now & Qt::WindowMaximized) && !(old & Qt::WindowMaximized)) request = reqMaximize;
  // Only entering maximised or minimised asks, and restoring asks nothing; if both bits appear at
  // once, minimise wins because it is assigned last.
  if ((now & Qt::WindowMinimized) && !(old & Qt::WindowMinimized)) request = reqMinimize;
  if (request == 0) return;
  if (Protocol_.Request(request)) {
    Protocol_.Acted(request);
    return;
  }
  // Refused: back to the state before, once Qt has finished this change.
  QTimer::singleShot(0, this, [this, old] { Own([&] { setWindowState(old); }); });
}

void TXWizardFrm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only resizes of a shown window in the normal state ask; maximise and minimise go through
  // changeEvent.
  if (OwnChange_ || !isVisible() || windowState() != Qt::WindowNoState) return;
  const QSize old = event->oldSize();
  // The first resize has no valid old size, and a same-size event changes nothing, so neither
  // asks.
  if (!old.isValid() || old == event->size()) return;
  if (Protocol_.Request(reqSize)) {
    Protocol_.Acted(reqSize);
    return;
  }
  // A refused resize is undone after this event finishes, back to the old size, under Own.
  QTimer::singleShot(0, this, [this, old] { Own([&] { resize(old); }); });
}
