// Modal dialogs of the toolkit run through here, so tests can drive them through their
// own buttons: each queued step receives the next dialog once it is on screen.
#pragma once

#include <QDialog>
#include <functional>

using TXDialogStep = std::function<void(QDialog& dialog)>;

// Queues a step for the next modal dialog.
void PushDialogStep(TXDialogStep step);
// Number of queued steps.
int PendingDialogSteps();
// Drops every queued step.
void ClearDialogSteps();
// Runs `dialog` modally; with a step queued, the step runs once the dialog is shown, and a
// dialog the step left open is rejected so a test cannot hang. Returns exec's result.
int ExecDialog(QDialog& dialog);
