// The process-wide application services of a program, wired to the Linux layer: created in
// order (core application, system information, application, command line) and freed in
// reverse; installs the socket message ports for message windows.
#pragma once

#include <memory>

#include "core/app/core_app.h"
#include "core/app/params.h"
#include "core/app/tarn_app.h"
#include "core/app/tarn_system.h"
#include "platform/msg_socket.h"
#include "platform/single_instance.h"

class TXPlatformApp {
 public:
  // `waker` is the program's main loop and must outlive the object. Only one at a time.
  TXPlatformApp(IXMainWaker& waker, int argc, const char* const* argv);
  ~TXPlatformApp();
  TXPlatformApp(const TXPlatformApp&) = delete;
  TXPlatformApp& operator=(const TXPlatformApp&) = delete;

  TXTarnCoreApp& Core() { return *Core_; }
  TXTarnSystem& System() { return *System_; }
  TXTarnApp& App() { return *App_; }
  TXTarnParams& Params() { return *Params_; }
  IXInstanceLocks& Locks() { return Locks_; }

 private:
  TXFlockInstanceLocks Locks_;
  TXSocketMsgPortFactory Ports_;
  std::unique_ptr<TXTarnCoreApp> Core_;
  std::unique_ptr<TXTarnSystem> System_;
  std::unique_ptr<TXTarnApp> App_;
  std::unique_ptr<TXTarnParams> Params_;
};
