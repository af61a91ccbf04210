// Window messages between processes: the message record, registered message numbers,
// the wire form, and the port interface the platform layer implements.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// WM_COPYDATA: carries a data block with a data code.
inline constexpr uint32_t wmCopyData = 0x004A;
// The class every message window is found by.
inline constexpr const char* kMsgWindowClass = "TPUtilWindow";
// The framework's inter-process message.
inline constexpr const char* kActivateApplicationMessage = "TarnMActivateApplication";

// One window message as a window procedure sees it.
struct TXWindowMessage {
  uint32_t Msg = 0;       // this process's number (registered numbers differ per process)
  int64_t WParam = 0;
  int64_t LParam = 0;
  int64_t Sender = 0;     // the sending process id (0: this process)
  bool Posted = false;    // posted (no result awaited) rather than sent
  bool HasCopyData = false;
  uint64_t CopyDataCode = 0;   // WM_COPYDATA's data code
  std::string CopyData;        // WM_COPYDATA's data block
  int64_t Result = 0;          // what the window procedure answered
};

// Registers a message name for this process and returns its number (0xC000–0xFFFF);
// the same name always gets the same number. 0 for an empty name or a full table.
uint32_t RegisterWindowMessage(const std::string& name);
// The name registered for `msg`, or empty.
std::string RegisteredMessageName(uint32_t msg);
// The text in a WM_COPYDATA block: up to the first NUL, never past the block's size.
std::string CopyDataText(const std::string& block);

// A sender's wait without a limit of its own.
inline constexpr uint32_t kMsgWaitForever = 0xFFFFFFFF;

// A request on the wire: the target's class and title (empty matches any) and the message,
// named when registered so the receiver maps it to its own number.
struct TXMsgRequest {
  std::string WindowClass;
  std::string Title;
  std::string MessageName;  // registered name, or empty for a plain number
  TXWindowMessage Message;
  uint32_t WaitMs = kMsgWaitForever;  // how long the sender waits for the result
};

// How a request ended on the receiver's side.
enum class TXMsgStatus : uint8_t {
  msNotMine = 0,   // class or title did not match: nothing delivered
  msHandled = 1,   // the window procedure ran; the result is valid
  msNoResult = 2,  // accepted but the window went or did not answer in time
  msQueued = 3,    // posted: queued for the main thread
};

// The largest request a receiver reads.
inline constexpr uint32_t kMaxMsgRequest = 1u << 20;

// The request as bytes, its own 4-byte length first.
std::vector<uint8_t> EncodeMsgRequest(const TXMsgRequest& request);
// The request from the bytes after the length; nullopt when malformed.
std::optional<TXMsgRequest> DecodeMsgRequest(const uint8_t* data, std::size_t size);
// The 9-byte reply.
std::vector<uint8_t> EncodeMsgReply(TXMsgStatus status, int64_t result);
// Status and result from a reply; nullopt when malformed.
std::optional<std::pair<TXMsgStatus, int64_t>> DecodeMsgReply(const uint8_t* data,
                                                              std::size_t size);

// Who takes a message arriving from another process; called on the port's own thread.
class IXMsgReceiver {
 public:
  virtual ~IXMsgReceiver() = default;
  // Delivers `request` to the main thread. A sent message waits at most `waitMs`
  // (kMsgWaitForever: until answered or the window closes) for the window procedure;
  // a posted one returns msQueued at once.
  virtual std::pair<TXMsgStatus, int64_t> Receive(TXMsgRequest request, uint32_t waitMs) = 0;
};

// A window's endpoint that other processes find by class and title; closed when freed.
class IXMsgPort {
 public:
  virtual ~IXMsgPort() = default;
};

// Opens endpoints; the platform layer installs one.
class IXMsgPortFactory {
 public:
  virtual ~IXMsgPortFactory() = default;
  // An endpoint for a window of `windowClass` and `title`; null when it cannot be made.
  virtual std::unique_ptr<IXMsgPort> Open(const std::string& windowClass, const std::string& title,
                                          IXMsgReceiver& receiver) = 0;
};

// Installs the process's factory (null removes it); message windows opened later use it.
void SetMsgPortFactory(IXMsgPortFactory* factory);
// The installed factory, or null.
IXMsgPortFactory* MsgPortFactory();
