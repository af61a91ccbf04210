// The host-window protocol.
#include "core/wizard/wizard_window.h"

#include "core/object/aspects.h"
#include "core/wizard/wizard_aspects.h"

TXWizardWindowProtocol::TXWizardWindowProtocol(IXWizardWindowView& view, IXObservable& window, TXObject* sender)
    : View_(view), Window_(window), Sender_(sender) {}

// Each handler is bound to this object, and Disconnect removes them by object rather than by
// aspect, so the four subscriptions here need no matching list there.
void TXWizardWindowProtocol::Connect(IXObservable& gear) {
  gear.Subscribe(TXWizardHeaderShowAspect::Class, TXHandler(this, &TXWizardWindowProtocol::OnHeaderShow));
  gear.Subscribe(TXWizardHeaderHideAspect::Class, TXHandler(this, &TXWizardWindowProtocol::OnHeaderHide));
  gear.Subscribe(TXWizardHeaderChangedAspect::Class, TXHandler(this, &TXWizardWindowProtocol::OnHeaderChanged));
  gear.Subscribe(TXWizardControlChangedAspect::Class, TXHandler(this, &TXWizardWindowProtocol::OnControlChanged));
}

void TXWizardWindowProtocol::Disconnect(IXObservable& gear) { gear.UnsubscribeObject(this); }

void TXWizardWindowProtocol::OnHeaderShow(IXNotification&) { View_.SetHeaderVisible(true); }

void TXWizardWindowProtocol::OnHeaderHide(IXNotification&) { View_.SetHeaderVisible(false); }

void TXWizardWindowProtocol::OnHeaderChanged(IXNotification& notification) {
  // A notification whose aspect is not a header-changed aspect leaves the header untouched.
  const auto* a = dynamic_cast<const TXWizardHeaderChangedAspect*>(notification.GetAspect());
  if (a == nullptr) return;
  // Always from 0: progress that arrived while the bar was hidden must not show up on the next page.
  View_.SetHeaderProgress(0);
  // The progress is reset before the caption and the bar's visibility are applied, so a bar that
  // this aspect makes visible starts empty.
  View_.SetHeaderCaption(a->Caption);
  View_.SetHeaderProgressVisible(a->ShowProgress);
}

void TXWizardWindowProtocol::OnControlChanged(IXNotification& notification) {
  const TXCustomAspect* a = notification.GetAspect();
  const auto* c = dynamic_cast<const TXWizardControlChangedAspect*>(a);
  if (c == nullptr) return;
  // The aspect's class picks the button, and IsA also matches subclasses of each button aspect;
  // previous, next and cancel are tried in that order.
  if (a->ClassOf().IsA(TXWizardPreviousButtonChangedAspect::Class)) {
    View_.SetButton(TXWizardButton::wbPrevious, c->Caption, c->Visible, c->Enabled);
  } else if (a->ClassOf().IsA(TXWizardNextButtonChangedAspect::Class)) {
    View_.SetButton(TXWizardButton::wbNext, c->Caption, c->Visible, c->Enabled);
  } else if (a->ClassOf().IsA(TXWizardCancelButtonChangedAspect::Class)) {
    View_.SetButton(TXWizardButton::wbCancel, c->Caption, c->Visible, c->Enabled);
  } else if (c->Name == "Mode") {
    View_.SetModeVisible(c->Visible);
  }
}

void TXWizardWindowProtocol::BackClicked() {
  Window_.Notify(*NewNotification<TXActionPreviousAspect>(TXCountMode::cmCounted, Sender_));
}

void TXWizardWindowProtocol::NextClicked() {
  Window_.Notify(*NewNotification<TXActionNextAspect>(TXCountMode::cmCounted, Sender_));
}

void TXWizardWindowProtocol::CancelClicked() {
  // The request is kept so its aspect can be read after Notify returns: an observer refuses by
  // setting Refused during the notification.
  auto request = NewNotification<TXRequestActionCancelAspect>(TXCountMode::cmCounted, Sender_);
  Window_.Notify(*request);
  // On refusal the cancel action is not raised at all.
  if (request->GetAspect()->Refused) return;
  Window_.Notify(*NewNotification<TXActionCancelAspect>(TXCountMode::cmCounted, Sender_));
}

// The id travels in ActionId; with no observer setting Refused, the result is true.
bool TXWizardWindowProtocol::Request(int32_t requestId) {
  auto request = NewNotification<TXRequestActionAspect>(TXCountMode::cmCounted, Sender_);
  request->GetAspect()->ActionId = requestId;
  Window_.Notify(*request);
  return !request->GetAspect()->Refused;
}

// No request is made here and nothing can refuse the action; it only reports the id.
void TXWizardWindowProtocol::Acted(int32_t actionId) {
  auto action = NewNotification<TXActionAspect>(TXCountMode::cmCounted, Sender_);
  action->GetAspect()->ActionId = actionId;
  Window_.Notify(*action);
}
