// Scripted modal dialogs.
#include "toolkit/dialog_script.h"

#include <QPointer>
#include <QTimer>
#include <deque>

namespace {
// A single function-local queue is shared by every caller. Steps are consumed in push order, one
// per ExecDialog call.
std::deque<TXDialogStep>& Steps() {
  static std::deque<TXDialogStep> steps;
  return steps;
}
}  // namespace

void PushDialogStep(TXDialogStep step) { Steps().push_back(std::move(step)); }
int PendingDialogSteps() { return static_cast<int>(Steps().size()); }
void ClearDialogSteps() { Steps().clear(); }

int ExecDialog(QDialog& dialog) {
  if (!Steps().empty()) {
    TXDialogStep step = std::move(Steps().front());
    Steps().pop_front();
    QPointer<QDialog> guard(&dialog);
    // The zero-delay timer runs the step inside exec's event loop once the dialog is up. The
    // QPointer guard stops the lambda if the step deleted the dialog.
    QTimer::singleShot(0, &dialog, [guard, step] {
      if (guard.isNull()) return;
      step(*guard);
      if (!guard.isNull() && guard->isVisible()) {
        qWarning("A scripted dialog was left open; rejecting it");
        guard->reject();
      }
    });
  }
  return dialog.exec();
}
