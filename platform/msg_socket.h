// Message windows across processes: one Unix-domain socket per window in the runtime
// folder, named from its class and title, and the sender that finds and calls them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app/msg_protocol.h"

// Opens a listening socket per message window; a thread per socket takes requests from
// processes of the same user (checked with SO_PEERCRED) and hands them to the window.
class TXSocketMsgPortFactory : public IXMsgPortFactory {
 public:
  // Sockets live in `folder` (ending in "/"); empty: the runtime folder.
  explicit TXSocketMsgPortFactory(std::string folder = {});

  std::unique_ptr<IXMsgPort> Open(const std::string& windowClass, const std::string& title,
                                  IXMsgReceiver& receiver) override;

 private:
  std::string Folder_;
};

// How a message is delivered, as the three message options name them.
enum class TXSendMode {
  smSend,         // wait for the result without a limit of our own
  smSendTimeout,  // wait at most the given time per window
  smPost,         // queue it and go on
};

// What a send reached.
struct TXSendOutcome {
  // Windows whose process accepted the message (handled or queued).
  int Delivered = 0;
  // The results of the windows that answered in time, in the order they answered.
  std::vector<int64_t> Results;
  // Sockets found dead and removed.
  int StaleRemoved = 0;
};

struct TXSendTarget {
  std::string WindowClass;  // empty: any class
  std::string Title;        // empty: any title
  // Leaves out this process's own windows.
  bool SkipOwnProcess = true;
  // The folder to look in (ending in "/"); empty: the runtime folder.
  std::string Folder;
};

// Delivers `message` (its registered name travels when Msg is a registered number) to every
// message window of `target` and collects the results. A window that does not answer within
// `timeoutMs` counts as not delivered; a socket whose owner died is removed.
TXSendOutcome SendWindowMessage(const TXSendTarget& target, const TXWindowMessage& message,
                                TXSendMode mode, uint32_t timeoutMs);

// The socket file name prefix for a class and title (the process id and a sequence
// number follow).
std::string MsgSocketPrefix(const std::string& windowClass, const std::string& title);
