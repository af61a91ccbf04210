// Message windows across processes over Unix-domain sockets.
#include "platform/msg_socket.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/runtime_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
// How long a connected peer may take to hand over its request or take the reply.
constexpr int kTransferMs = 2000;

// Together with the process id, this makes each socket name unique within the folder, even when
// one process opens two windows with the same class and title.
std::atomic<unsigned> sequence{0};

// Closes a descriptor when it goes out of scope.
struct TXFd {
  int Fd = -1;
  explicit TXFd(int fd = -1) : Fd(fd) {}
  // Copying is not allowed, so a descriptor is closed only once. Ownership is handed on by setting
  // Fd to -1, as Open does.
  TXFd(const TXFd&) = delete;
  TXFd& operator=(const TXFd&) = delete;
  ~TXFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

// Folds each byte into a 64-bit value by xor and multiply, then prints it as exactly 16 lowercase
// hex digits, the width ParseName accepts.
std::string HashHex(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// Returns the folder with a trailing slash, or an empty string when EnsurePrivateFolder fails;
// callers treat an empty result as failure.
std::string FolderOrRuntime(std::string folder) {
  if (folder.empty()) return BrindleRuntimeFolder();
  if (folder.back() != '/') folder += '/';
  return EnsurePrivateFolder(folder.substr(0, folder.size() - 1)) ? folder : std::string();
}

bool FillAddress(sockaddr_un& address, const std::string& path) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The path and its terminating NUL must fit in sun_path, so a path exactly as long as the field
  // is rejected.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Milliseconds left until `deadline`; −1 without one.
int Remaining(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
  // A passed deadline becomes 0, not negative, so poll returns at once and WaitFor gives false;
  // for example a deadline 5 ms ago yields 0.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Any event poll reports counts, including an error or a hang-up, which the following send or recv
// then turns into a failure. EINTR retries with the time that is left, and a timeout gives false.
bool WaitFor(int fd, short events, std::optional<Clock::time_point> deadline) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, Remaining(deadline));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

bool WriteAll(int fd, const uint8_t* data, std::size_t size,
              std::optional<Clock::time_point> deadline) {
  while (size > 0) {
    if (!WaitFor(fd, POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL turns a peer that has closed into an error instead of a SIGPIPE that would end
    // the process.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, uint8_t* data, std::size_t size, std::optional<Clock::time_point> deadline) {
  while (size > 0) {
    if (!WaitFor(fd, POLLIN, deadline)) return false;
    const ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A recv of 0 means the peer closed before all the bytes came, which counts as failure.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The kernel's credentials of the process on the other end, used on both sides to check the user
// and, when calling, the expected pid.
std::optional<ucred> PeerOf(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return std::nullopt;
  return cred;
}

// The parts of a socket name "w-<class hash>-<title hash>-<pid>-<seq>.sock" or a temporary
// "t-<pid>-<seq>.sock".
struct TXSocketName {
  bool Temporary = false;
  std::string ClassHash, TitleHash;
  pid_t Pid = 0;
};

std::optional<TXSocketName> ParseName(const std::string& name) {
  TXSocketName n;
  char c1[17] = {}, c2[17] = {};
  int pid = 0;
  unsigned seq = 0;
  int used = 0;
  // %n records how many characters matched, and requiring it to equal the name's length rejects
  // trailing text. %16[...] keeps each hash within the 17-byte buffers.
  if (std::sscanf(name.c_str(), "w-%16[0-9a-f]-%16[0-9a-f]-%d-%u.sock%n", c1, c2, &pid, &seq,
                  &used) == 4 &&
      static_cast<std::size_t>(used) == name.size()) {
    n.ClassHash = c1;
    n.TitleHash = c2;
  } else if (std::sscanf(name.c_str(), "t-%d-%u.sock%n", &pid, &seq, &used) == 2 &&
             static_cast<std::size_t>(used) == name.size()) {
    n.Temporary = true;
  } else {
    return std::nullopt;
  }
  // A pid of 0 or below is rejected, so kill in SweepDeadSockets never addresses a process group.
  if (pid <= 0) return std::nullopt;
  n.Pid = pid;
  return n;
}

// Removes `path` when it is still a socket of ours.
bool RemoveSocket(const std::string& path) {
  struct stat st {};
  // lstat does not follow a link, so only an actual socket file owned by this effective user is
  // unlinked.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  return ::unlink(path.c_str()) == 0;
}

// Nobody listens on `path`: its window died without closing.
bool Refused(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(address, path)) return false;
  TXFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // Only ECONNREFUSED counts as dead; a success or any other error leaves the socket in place.
  return fd.Fd >= 0 &&
         ::connect(fd.Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
         errno == ECONNREFUSED;
}

// Removes what crashed programs left: window sockets nobody listens on (they appear only
// once listening, so a refusal means dead, whatever process ids another namespace sees) and
// temporary names of processes that are gone.
void SweepDeadSockets(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* e = ::readdir(dir)) {
    const auto name = ParseName(e->d_name);
    if (!name) continue;
    const std::string path = folder + e->d_name;
    // kill with signal 0 only checks that the process exists; EPERM or success leave the name
    // alone.
    const bool dead = name->Temporary ? ::kill(name->Pid, 0) != 0 && errno == ESRCH : Refused(path);
    if (dead) RemoveSocket(path);
  }
  ::closedir(dir);
}

// Owns the listening socket and an eventfd. Its thread accepts connections until the destructor
// signals the eventfd.
class TXSocketPort : public IXMsgPort {
 public:
  TXSocketPort(int listenFd, int wakeFd, std::string path, IXMsgReceiver& receiver)
      : Listen_(listenFd), Wake_(wakeFd), Path_(std::move(path)), Receiver_(receiver) {
    // The thread starts in the body, after all members are set, because Loop reads them.
    Thread_ = std::thread([this] { Loop(); });
  }
  ~TXSocketPort() override {
    // Gone from the folder first, so no new sender finds it while the thread ends.
    RemoveSocket(Path_);
    // Writing the 8-byte counter makes Wake_ readable, so poll in Loop returns and the thread
    // exits. join comes before the members, and so the descriptors, are destroyed.
    const uint64_t one = 1;
    (void)!::write(Wake_.Fd, &one, sizeof one);
    Thread_.join();
  }

 private:
  void Loop() {
    for (;;) {
      pollfd p[2] = {{Listen_.Fd, POLLIN, 0}, {Wake_.Fd, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The wake signal is checked first, so shutdown wins even with a connection pending.
      if (p[1].revents != 0) return;
      if (p[0].revents == 0) continue;
      // Clients are served one at a time on this thread, so a slow Receive delays the next
      // connection; the client socket closes when Serve returns.
      TXFd client(::accept4(Listen_.Fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (client.Fd >= 0) Serve(client.Fd);
    }
  }

  void Serve(int fd) {
    const auto peer = PeerOf(fd);
    if (!peer || peer->uid != ::geteuid()) return;  // only the same user may talk to us
    // One 2000 ms deadline covers both the header and the body.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kTransferMs);
    uint8_t head[4];
    if (!ReadAll(fd, head, 4, deadline)) return;
    // The length is little-endian, so bytes 10 00 00 00 mean 16. head[3] is widened first because
    // an int shifted left by 24 overflows for values of 128 and above.
    const uint32_t length = head[0] | head[1] << 8 | head[2] << 16 | uint32_t{head[3]} << 24;
    // The length is capped before the buffer is allocated.
    if (length > kMaxMsgRequest) return;
    std::vector<uint8_t> body(length);
    if (!ReadAll(fd, body.data(), length, deadline)) return;
    auto request = DecodeMsgRequest(body.data(), body.size());
    if (!request) return;
    // The sender's pid comes from the kernel credentials and replaces whatever the request
    // carried.
    request->Message.Sender = peer->pid;
    const uint32_t wait = request->WaitMs;
    // Receive may block for up to `wait`; the reply then gets a fresh transfer deadline of its
    // own.
    const auto [status, result] = Receiver_.Receive(std::move(*request), wait);
    const auto reply = EncodeMsgReply(status, result);
    WriteAll(fd, reply.data(), reply.size(), Clock::now() + std::chrono::milliseconds(kTransferMs));
  }

  TXFd Listen_, Wake_;
  std::string Path_;
  IXMsgReceiver& Receiver_;
  std::thread Thread_;
};

// Sends one request to the socket at `path`; nullopt when no answer came.
std::optional<std::pair<TXMsgStatus, int64_t>> CallSocket(const std::string& path, pid_t pid,
                                                          const std::vector<uint8_t>& request,
                                                          std::optional<Clock::time_point> deadline,
                                                          bool& stale) {
  sockaddr_un address;
  if (!FillAddress(address, path)) return std::nullopt;
  TXFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.Fd < 0) return std::nullopt;
  if (::connect(fd.Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // Nobody listens: its window died without closing. Sockets appear in the folder only
    // once they listen (renamed into place), so a refusal is never a window still opening.
    stale = errno == ECONNREFUSED;
    return std::nullopt;
  }
  const auto peer = PeerOf(fd.Fd);
  // The listener must belong to this user and be the very process named in the file name;
  // otherwise nothing is sent.
  if (!peer || peer->uid != ::geteuid() || peer->pid != pid) return std::nullopt;
  if (!WriteAll(fd.Fd, request.data(), request.size(), deadline)) return std::nullopt;
  uint8_t reply[9];
  // The reply is exactly 9 bytes; a close or the deadline before all of them gives nullopt.
  if (!ReadAll(fd.Fd, reply, sizeof reply, deadline)) return std::nullopt;
  return DecodeMsgReply(reply, sizeof reply);
}

}  // namespace

std::string MsgSocketPrefix(const std::string& windowClass, const std::string& title) {
  // The hashes keep arbitrary class and title text out of the file name and give it a fixed shape
  // for ParseName.
  return "w-" + HashHex(windowClass) + "-" + HashHex(title) + "-";
}

TXSocketMsgPortFactory::TXSocketMsgPortFactory(std::string folder) : Folder_(std::move(folder)) {}

std::unique_ptr<IXMsgPort> TXSocketMsgPortFactory::Open(const std::string& windowClass,
                                                        const std::string& title,
                                                        IXMsgReceiver& receiver) {
  const std::string folder = FolderOrRuntime(Folder_);
  if (folder.empty()) return nullptr;
  // Sockets of crashed programs are cleared before a new one is added.
  SweepDeadSockets(folder);
  // For example pid 4321 with sequence 0 gives "t-4321-0.sock" as the temporary name and "w-<class
  // hash>-<title hash>-4321-0.sock" as the final one.
  const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(sequence++) + ".sock";
  const std::string temporary = folder + "t-" + tag;
  const std::string path = folder + MsgSocketPrefix(windowClass, title) + tag;
  sockaddr_un address;
  // Both names are checked for length, and the second call leaves the temporary name in `address`,
  // which is what bind uses.
  if (!FillAddress(address, path) || !FillAddress(address, temporary)) return nullptr;
  TXFd listenFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  TXFd wakeFd(::eventfd(0, EFD_CLOEXEC));
  if (listenFd.Fd < 0 || wakeFd.Fd < 0) return nullptr;
  // bind fails when a file already exists, so an old socket of ours at the temporary name is
  // removed first.
  RemoveSocket(temporary);
  // Listening before it is renamed into place: a sender never meets a half-made window,
  // and a left-over of a dead process with the same name is replaced in one step.
  if (::bind(listenFd.Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return nullptr;
  // rename replaces any file already at `path` in one step. On failure the bound temporary name is
  // unlinked.
  if (::listen(listenFd.Fd, 16) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return nullptr;
  }
  const int l = listenFd.Fd, w = wakeFd.Fd;
  // Setting the descriptors to -1 keeps the TXFd destructors from closing them once the port owns
  // them.
  listenFd.Fd = wakeFd.Fd = -1;
  return std::make_unique<TXSocketPort>(l, w, path, receiver);
}

TXSendOutcome SendWindowMessage(const TXSendTarget& target, const TXWindowMessage& message,
                                TXSendMode mode, uint32_t timeoutMs) {
  TXSendOutcome outcome;
  const std::string folder = FolderOrRuntime(target.Folder);
  if (folder.empty()) return outcome;
  TXMsgRequest request;
  request.WindowClass = target.WindowClass;
  request.Title = target.Title;
  request.MessageName = RegisteredMessageName(message.Msg);
  request.Message = message;
  request.Message.Posted = mode == TXSendMode::smPost;
  // Only the timeout mode passes a limit to the receiver; sending and posting ask it to wait
  // without one.
  request.WaitMs = mode == TXSendMode::smSendTimeout ? timeoutMs : kMsgWaitForever;
  const std::vector<uint8_t> bytes = EncodeMsgRequest(request);
  const std::string classHash = HashHex(target.WindowClass), titleHash = HashHex(target.Title);

  // Names are gathered first and the directory is closed before any call is made.
  std::vector<std::pair<std::string, pid_t>> sockets;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      const auto name = ParseName(e->d_name);
      if (!name || name->Temporary) continue;
      // An empty class or title matches every socket.
      if (!target.WindowClass.empty() && name->ClassHash != classHash) continue;
      if (!target.Title.empty() && name->TitleHash != titleHash) continue;
      if (target.SkipOwnProcess && name->Pid == ::getpid()) continue;
      sockets.emplace_back(folder + e->d_name, name->Pid);
    }
    ::closedir(dir);
  }
  for (const auto& [path, pid] : sockets) {
    std::optional<Clock::time_point> deadline;
    // Each socket gets its own deadline. With a 500 ms timeout, three slow windows can therefore
    // take about 1500 ms in all; plain sending sets no deadline.
    if (mode == TXSendMode::smSendTimeout)
      deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    else if (mode == TXSendMode::smPost)
      deadline = Clock::now() + std::chrono::milliseconds(kTransferMs);
    bool stale = false;
    const auto answer = CallSocket(path, pid, bytes, deadline, stale);
    // A dead socket is counted only when this call actually removed it.
    if (stale && RemoveSocket(path)) ++outcome.StaleRemoved;
    if (!answer) continue;
    if (answer->first == TXMsgStatus::msHandled) {
      ++outcome.Delivered;
      outcome.Results.push_back(answer->second);
    } else if (answer->first == TXMsgStatus::msQueued) {
      ++outcome.Delivered;
    }
  }
  return outcome;
}
