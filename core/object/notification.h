// Notifications: an aspect wrapped with a text and a sender, counted.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "core/object/aspect.h"
#include "core/object/object.h"

class IXNotification;
class IXCommand;

// What travels through an engine's queue: a notification or a command.
class IXMessage : public virtual IXUnknown {
 public:
  // The notification behind this message, or null.
  virtual IXNotification* AsNotification() { return nullptr; }
  // The command behind this message, or null.
  virtual IXCommand* AsCommand() { return nullptr; }
};

// An aspect on its way to observers.
class IXNotification : public virtual IXMessage {
 public:
  // Text that name-filtered subscriptions compare; may be empty.
  virtual const std::string& GetText() const = 0;
  // The object that raised it, not owned; may be null.
  virtual TXObject* GetSender() const = 0;
  // The aspect, owned by the notification.
  virtual TXCustomAspect* GetAspect() const = 0;
};

// A notification owning any aspect.
class AXNotification : public TXManagedObject, public virtual IXNotification {
 public:
  explicit AXNotification(std::unique_ptr<TXCustomAspect> aspect, std::string text = {},
                          TXObject* sender = nullptr)
      : Text_(std::move(text)), Sender_(sender), Aspect_(std::move(aspect)) {}
  ~AXNotification() override { Sender_ = nullptr; }

  IXNotification* AsNotification() override { return this; }
  const std::string& GetText() const override { return Text_; }
  TXObject* GetSender() const override { return Sender_; }
  TXCustomAspect* GetAspect() const override { return Aspect_.get(); }
  // Changes the text.
  void SetText(std::string text) { Text_ = std::move(text); }
  // Changes the sender.
  void SetSender(TXObject* sender) { Sender_ = sender; }

 private:
  std::string Text_;
  TXObject* Sender_;
  std::unique_ptr<TXCustomAspect> Aspect_;
};

// A notification of aspect class T.
template <class T>
class TXNotification : public AXNotification {
 public:
  explicit TXNotification(std::string text = {}, TXObject* sender = nullptr)
      : AXNotification(std::make_unique<T>(), std::move(text), sender) {}
  // The aspect, typed.
  T* GetAspect() const override { return static_cast<T*>(AXNotification::GetAspect()); }
};

// Creates a notification of aspect class T; thread-safe counting when it will cross threads.
template <class T>
TXRef<TXNotification<T>> NewNotification(TXCountMode mode = TXCountMode::cmCounted,
                                          TXObject* sender = nullptr, std::string text = {}) {
  return MakeCounted<TXNotification<T>>(mode, std::move(text), sender);
}
