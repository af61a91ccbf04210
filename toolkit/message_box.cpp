// The message box service.
#include "toolkit/message_box.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <map>

#include "core/language/lg.h"
#include "core/language/text_id.h"
#include "toolkit/artwork.h"
#include "toolkit/dialog_script.h"

namespace {

// A button caption from the language pack, or its design caption when the pack has none.
QString ButtonText(TXTextID id, const char* design) {
  // Id 0 marks a button with no pack entry. A pack that returns an empty text also falls back to
  // the design caption.
  const std::string text = id != 0 ? CurrentLanguage().GetText(id) : std::string();
  return QString::fromStdString(text.empty() ? std::string(design) : text);
}

// Any value not listed, including miInformation, maps to "dialog-information".
const char* IconName(TXMsgIcon icon) {
  switch (icon) {
    case TXMsgIcon::miWarning: return "dialog-warning";
    case TXMsgIcon::miQuestion: return "dialog-question";
    case TXMsgIcon::miError: return "dialog-error";
    default: return "dialog-information";
  }
}

struct TXButtonDef {
  const char* Name;  // object name, for scripts
  TXTextID TextId;
  const char* Design;
  QMessageBox::ButtonRole Role;
  TXModalResult Result;
};

// Returns the buttons in display order and writes the default's position into defaultIndex. For
// example, mbStopContinue yields Stop then Continue with index 1, so Continue (mrNo) is the
// default. The default branch covers mbOK.
std::vector<TXButtonDef> ButtonDefs(TXMsgButtons buttons, int& defaultIndex) {
  using R = TXModalResult;
  using Q = QMessageBox;
  defaultIndex = 0;
  switch (buttons) {
    case TXMsgButtons::mbOKCancel:
      return {{"OK", "$81004792"_tx, "OK", Q::AcceptRole, R::mrOK},
              {"Cancel", "$8100BEF5"_tx, "Cancel", Q::RejectRole, R::mrCancel}};
    case TXMsgButtons::mbStopContinue:
      defaultIndex = 1;
      return {{"Stop", "$81002A49"_tx, "Stop", Q::DestructiveRole, R::mrYes},
              {"Continue", 0, "Continue", Q::RejectRole, R::mrNo}};
    case TXMsgButtons::mbBackExit:
      defaultIndex = 1;
      return {{"Back", 0, "Back", Q::AcceptRole, R::mrOK}, {"Exit", 0, "Exit", Q::RejectRole, R::mrCancel}};
    case TXMsgButtons::mbDeleteCancel:
      defaultIndex = 1;
      return {{"Delete", "$8100589C"_tx, "Delete", Q::DestructiveRole, R::mrOK},
              {"Cancel", "$8100BEF5"_tx, "Cancel", Q::RejectRole, R::mrCancel}};
    default:
      return {{"OK", "$81004792"_tx, "OK", Q::AcceptRole, R::mrOK}};
  }
}

}  // namespace

TXMessageResult MessageBox(QWidget* parent, const std::string& caption, const std::string& text, TXMsgIcon icon,
                           TXMsgButtons buttons, const std::string& checkBoxText) {
  QMessageBox box(parent);
  box.setObjectName("MessageBox");
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  // The pixmap is sized from the style's message-box metric, so the theme or bundled icon matches
  // the standard icon size.
  const int iconSize = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
  box.setIconPixmap(ThemeIcon(IconName(icon)).pixmap(iconSize, iconSize));

  int defaultIndex = 0;
  const std::vector<TXButtonDef> defs = ButtonDefs(buttons, defaultIndex);
  // Maps each added button to its result, so the button clicked after exec can be translated back
  // into a TXModalResult.
  std::map<QAbstractButton*, TXModalResult> results;
  for (const TXButtonDef& def : defs) {
    QPushButton* b = box.addButton(ButtonText(def.TextId, def.Design), def.Role);
    b->setObjectName(def.Name);
    results[b] = def.Result;
  }
  // Starts from the first button, then picks the button whose object name equals the default def's
  // name; names are distinct within each set.
  QAbstractButton* defaultButton = box.buttons().value(0);
  for (auto& [button, result] : results)
    if (button->objectName() == defs[static_cast<std::size_t>(defaultIndex)].Name) defaultButton = button;
  box.setDefaultButton(qobject_cast<QPushButton*>(defaultButton));
  // The same button serves as the escape button, so Escape or the title bar's close button ends
  // the box as if that button had been clicked.
  box.setEscapeButton(defaultButton);

  QCheckBox* check = nullptr;
  // Only mbBackExit shows the check box. setCheckBox gives ownership of it to the box, which
  // deletes it.
  if (buttons == TXMsgButtons::mbBackExit) {
    check = new QCheckBox(QString::fromStdString(checkBoxText));
    check->setObjectName("CheckBox");
    box.setCheckBox(check);
  }

  // exec's return value is ignored, because the answer comes from clickedButton below.
  ExecDialog(box);
  TXMessageResult answer;
  const auto it = results.find(box.clickedButton());
  // A click that is not in the map, such as a null button, falls back to the default button's
  // result; for mbOKCancel that is mrOK.
  answer.Result = it != results.end() ? it->second : results[defaultButton];
  // For sets without a check box, check stays null and Checked stays false.
  answer.Checked = check != nullptr && check->isChecked();
  return answer;
}
