// The host-window side of the wizard: what the window does with the pages' aspects and
// what its buttons and system commands raise.
#pragma once

#include <cstdint>
#include <string>

#include "core/object/observable_intf.h"
#include "core/wizard/window_requests.h"

// The navigation buttons of a wizard window.
enum class TXWizardButton { wbPrevious, wbNext, wbCancel };

// The controls a wizard window lets the protocol set.
class IXWizardWindowView {
 public:
  virtual ~IXWizardWindowView() = default;
  virtual void SetHeaderVisible(bool visible) = 0;
  virtual void SetHeaderCaption(const std::string& caption) = 0;
  virtual void SetHeaderProgress(int position) = 0;
  virtual void SetHeaderProgressVisible(bool visible) = 0;
  virtual void SetButton(TXWizardButton button, const std::string& caption, bool visible, bool enabled) = 0;
  // The mode selector; windows without one ignore it.
  virtual void SetModeVisible(bool visible) = 0;
};

class TXWizardWindowProtocol {
 public:
  // `window` is the window's observable, on which buttons and commands raise their aspects.
  TXWizardWindowProtocol(IXWizardWindowView& view, IXObservable& window, TXObject* sender = nullptr);
  TXWizardWindowProtocol(const TXWizardWindowProtocol&) = delete;
  TXWizardWindowProtocol& operator=(const TXWizardWindowProtocol&) = delete;
  virtual ~TXWizardWindowProtocol() = default;

  // Follows the header and control aspects raised on `gear`.
  void Connect(IXObservable& gear);
  // Stops following `gear`.
  void Disconnect(IXObservable& gear);

  // Back: raises the previous action.
  void BackClicked();
  // Next: raises the next action.
  void NextClicked();
  // Cancel: asks first; raises the cancel action unless the request was refused.
  void CancelClicked();
  // Raises the request for a system command (close, move, size, maximise, minimise);
  // false when an observer refused it.
  bool Request(int32_t requestId);
  // Raises the action after a command that was not refused.
  void Acted(int32_t actionId);

  void OnHeaderShow(IXNotification& notification);
  void OnHeaderHide(IXNotification& notification);
  void OnHeaderChanged(IXNotification& notification);
  void OnControlChanged(IXNotification& notification);

 private:
  IXWizardWindowView& View_;
  IXObservable& Window_;
  TXObject* Sender_;
};
