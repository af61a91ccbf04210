// The recovery frame base.
#include "recovery/wizard/dr_frame.h"

#include <QGuiApplication>
#include <QScreen>

TXCustomDRFrame::TXCustomDRFrame(IXObservable* engineObservable) : TXFrame(engineObservable) {
  setContentsMargins(8, 12, 8, 8);
  resize(DesignWidth, DesignHeight);
}

void TXCustomDRFrame::Initialize() {
  TXFrame::Initialize();
  auto* observable = dynamic_cast<TXObservable*>(&GetObservable());
  Engine = observable != nullptr ? dynamic_cast<TXDREngine*>(observable->GetOwner()) : nullptr;
}

void TXCustomDRFrame::CompleteConstruction() {
  TXFrame::CompleteConstruction();
  // Qt scales logical pixels itself; the factor is kept for design values drawn by hand.
  const QScreen* screen = QGuiApplication::primaryScreen();
  Scale(screen != nullptr ? qRound(screen->logicalDotsPerInch()) : 96);
}
