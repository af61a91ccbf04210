// The modal message box with the button sets the windows use.
#pragma once

#include <QWidget>
#include <string>

// The picture beside the text.
enum class TXMsgIcon { miInformation, miWarning, miQuestion, miError };

// Button sets; the comment gives what each button returns.
enum class TXMsgButtons {
  mbOK,            // OK: mrOK
  mbOKCancel,      // OK: mrOK (default), Cancel: mrCancel
  mbStopContinue,  // Stop: mrYes, Continue: mrNo (default)
  mbBackExit,      // Back: mrOK, Exit: mrCancel (default); with a check box
  mbDeleteCancel,  // Delete: mrOK, Cancel: mrCancel (default)
};

enum class TXModalResult { mrNone, mrOK, mrCancel, mrYes, mrNo };

struct TXMessageResult {
  TXModalResult Result = TXModalResult::mrNone;
  // The check box's state, for the sets that show one.
  bool Checked = false;
};

// Shows `text` modally with `caption` as the window title; closing the box by its title
// bar or Escape answers like the default button of the two-button sets.
TXMessageResult MessageBox(QWidget* parent, const std::string& caption, const std::string& text, TXMsgIcon icon,
                           TXMsgButtons buttons, const std::string& checkBoxText = {});
