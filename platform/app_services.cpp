// The process-wide application services.
#include "platform/app_services.h"

#include "platform/system_info.h"

TXPlatformApp::TXPlatformApp(IXMainWaker& waker, int argc, const char* const* argv)
    : Core_(std::make_unique<TXTarnCoreApp>(waker)),
      System_(std::make_unique<TXTarnSystem>(ReadSystemValues())) {
  std::string exe = ExecutablePath();
  // When the executable path cannot be found, the first command-line argument is used instead.
  if (exe.empty() && argc > 0) exe = argv[0];
  App_ = std::make_unique<TXTarnApp>(*Core_, exe, &Locks_);
  Params_ = std::make_unique<TXTarnParams>(argc, argv);
  SetMsgPortFactory(&Ports_);
}

TXPlatformApp::~TXPlatformApp() {
  // The factory is cleared only while it is still this object's, so one installed later by other
  // code stays; the members are then freed in reverse order of creation.
  if (MsgPortFactory() == &Ports_) SetMsgPortFactory(nullptr);
  Params_.reset();
  App_.reset();
  System_.reset();
  Core_.reset();
}
