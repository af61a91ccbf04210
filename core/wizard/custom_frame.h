// The life cycle of a page frame, apart from the widget that shows it.
#pragma once

#include "core/language/lg.h"
#include "core/object/aspects.h"
#include "core/object/observable.h"
#include "core/persistence/persistent.h"
#include "core/wizard/control_intf.h"

// A frame owned by the application; the toolkit supplies the three widget operations.
template <class TControl>
class TXCustomFrame : public TXComponent,
                      public virtual IXControl<TControl>,
                      public virtual IXInitUpdateDataObserver {
 public:
  // `engineObservable` becomes the owner of the frame's observable when it is an engine.
  explicit TXCustomFrame(IXObservable* engineObservable)
      : Observable_(MakeCounted<TXContainedObservable>(TXCountMode::cmCounted, this)) {
    if (auto* engine = dynamic_cast<IXEngine*>(engineObservable)) Observable_->SetOwner(engine);
  }

  // Owned by the application: references do nothing.
  int AddRef() override { return -1; }
  int Release() override { return -1; }

  void SetVisible(bool visible) override {
    if (visible == Visible_) return;
    Visible_ = visible;
    WidgetSetVisible(visible);
    if (visible) {
      Shown();
    } else {
      Hidden();
    }
  }
  bool GetVisible() const override { return Visible_; }
  IXObservable& GetObservable() override { return *Observable_; }
  void ShowIn(TControl* parent, TXAlign align) override {
    if (parent != Parent_) {
      Parent_ = parent;
      WidgetSetParent(parent);
      Localize();
      if (Visible_) Shown();  // a new parent while visible
    }
    if (align != TXAlign::alNone) WidgetSetAlign(align);
    SetVisible(true);
  }
  void Hide() override { SetVisible(false); }
  void Scale(int pixelsPerInch) override {
    if (pixelsPerInch > 0) PixelsPerInch_ = pixelsPerInch;
  }

  // The parent the frame was last shown in, or null.
  TControl* GetParent() const { return Parent_; }
  // A design value (96 pixels per inch) at the frame's scale.
  int Scaled(int designValue) const { return designValue * PixelsPerInch_ / 96; }

  // Subscriptions through the frame's observable.
  void Subscribe(const TXAspectClass& aspectClass, TXHandler handler) {
    Observable_->Subscribe(aspectClass, handler);
  }
  void Subscribe(const std::string& nameFilter, const TXAspectClass& aspectClass, TXHandler handler) {
    Observable_->Subscribe(nameFilter, aspectClass, handler);
  }
  void SubscribeAll(TXHandler handler) { Observable_->SubscribeAll(handler); }

  void ProcessInitDataNotification(IXNotification&) override {}
  void ProcessUpdateDataNotification(IXNotification&) override {}

  // The language callback: sets the texts again.
  void DoLocalize() { Localize(); }

 protected:
  // Raises an aspect of class A on the frame's observable.
  template <class A>
  void Raise() {
    auto n = NewNotification<A>(TXCountMode::cmCounted, this);
    Observable_->Notify(*n);
  }

  // After construction (TXObject's hook).
  void Initialize() override {}
  // Before destruction.
  virtual void Finalize() {}
  // The frame became visible or got a parent while visible.
  virtual void Shown() { Raise<TXShownAspect>(); }
  // The frame was hidden.
  virtual void Hidden() { Raise<TXHiddenAspect>(); }
  // Sets the texts from the language pack.
  virtual void Localize() {}
  // The frame's size changed; the toolkit calls it.
  virtual void Resized() {}

  // Widget operations of the toolkit.
  virtual void WidgetSetParent(TControl* parent) = 0;
  virtual void WidgetSetAlign(TXAlign align) = 0;
  virtual void WidgetSetVisible(bool visible) = 0;

  void CompleteConstruction() override {
    TXComponent::CompleteConstruction();
    // Called once now and again on every change of language.
    AddLocalizeMethod<&TXCustomFrame::DoLocalize>(this);
  }
  void BeginDestruction() override {
    Raise<TXDestroyingAspect>();
    Finalize();
    RemoveLocalizeMethod<&TXCustomFrame::DoLocalize>(this);
    TXComponent::BeginDestruction();
  }

 private:
  TXRef<TXContainedObservable> Observable_;
  TControl* Parent_ = nullptr;
  bool Visible_ = true;
  int PixelsPerInch_ = 96;
};
