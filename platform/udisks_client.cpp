/*
 * Asks the UDisks2 disk service over the system D-Bus to open a block device for backup, and
 * returns its own duplicate of the descriptor the service hands back. The device path is first
 * resolved to its kernel name and escaped into the service's object path. One OpenForBackup call
 * then carries an options dictionary and the interactive-authorization header flag, so polkit can
 * prompt. Small owners free the bus, each message and the error record on every return path. Each
 * failure is reduced to EACCES for a refusal or ENOENT for anything else, plus a readable reason.
 */
#include "platform/udisks_client.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct TXBusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct TXMessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using TXBus = std::unique_ptr<sd_bus, TXBusClose>;
using TXMessage = std::unique_ptr<sd_bus_message, TXMessageUnref>;

// An sd_bus_error that frees what it holds.
struct TXBusError {
  sd_bus_error Value = SD_BUS_ERROR_NULL;
  TXBusError() = default;
  TXBusError(const TXBusError&) = delete;
  TXBusError& operator=(const TXBusError&) = delete;
  ~TXBusError() { sd_bus_error_free(&Value); }
};

// The desktop's password prompt may take its time.
constexpr uint64_t kAnswerTimeoutUsec = 5ull * 60 * 1000 * 1000;

TXUDisksAnswer Failed(int error, std::string reason) {
  TXUDisksAnswer answer;
  answer.Error = error;
  answer.Reason = std::move(reason);
  return answer;
}

// The kernel's name of the device: UDisks2 knows /dev/dm-0, not /dev/mapper/card.
std::string KernelName(const std::string& devicePath) {
  std::string path = devicePath;
  // realpath follows links such as /dev/mapper names; when it fails, the path is used as given.
  if (char* real = ::realpath(devicePath.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  // With no "/" in the path, find_last_of yields npos and npos + 1 wraps to 0, so the whole string
  // becomes the name.
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

std::string UDisksBlockObjectPath(const std::string& devicePath) {
  std::string path = "/org/freedesktop/UDisks2/block_devices/";
  // Object path elements allow ASCII letters, digits and "_" only; UDisks2 writes others as "_xx".
  for (const unsigned char c : KernelName(devicePath)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
      path += static_cast<char>(c);
    } else {
      char hex[4];
      // The "-" of "dm-0", for example, becomes "_2d", giving "dm_2d0".
      std::snprintf(hex, sizeof hex, "_%02x", c);
      path += hex;
    }
  }
  return path;
}

TXUDisksAnswer UDisksOpenForBackup(const std::string& devicePath) {
  sd_bus* opened = nullptr;
  int r = sd_bus_open_system(&opened);
  TXBus bus(opened);
  if (r < 0) return Failed(ENOENT, std::string("no system bus: ") + std::strerror(-r));

  sd_bus_message* made = nullptr;
  r = sd_bus_message_new_method_call(bus.get(), &made, "org.freedesktop.UDisks2",
                                     UDisksBlockObjectPath(devicePath).c_str(), "org.freedesktop.UDisks2.Block",
                                     "OpenForBackup");
  TXMessage call(made);
  // Options a{sv}: {"auth.no_user_interaction": false}, so polkit may ask for a password.
  if (r >= 0) r = sd_bus_message_set_allow_interactive_authorization(call.get(), 1);
  if (r >= 0) r = sd_bus_message_append(call.get(), "a{sv}", 1, "auth.no_user_interaction", "b", 0);
  if (r < 0) return Failed(ENOENT, std::string("cannot ask the disk service: ") + std::strerror(-r));

  TXBusError error;
  sd_bus_message* got = nullptr;
  // This blocks for up to five minutes. On failure r is a negative errno, and error may carry the
  // service's error name and message.
  r = sd_bus_call(bus.get(), call.get(), kAnswerTimeoutUsec, &error.Value, &got);
  TXMessage reply(got);
  if (r < 0) {
    const char* name = error.Value.name != nullptr ? error.Value.name : "";
    // A refusal is recognised by any error name containing "NotAuthorized", or by the bus's
    // access-denied or interactive-authorization-required names. Everything else is reported as
    // ENOENT, a missing service or device included.
    const bool refused = std::strstr(name, "NotAuthorized") != nullptr ||
                         sd_bus_error_has_name(&error.Value, SD_BUS_ERROR_ACCESS_DENIED) ||
                         sd_bus_error_has_name(&error.Value, SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED);
    // The service's own message is preferred; only without one does the errno text stand in.
    std::string reason = error.Value.message != nullptr ? error.Value.message : std::strerror(-r);
    return Failed(refused ? EACCES : ENOENT, std::move(reason));
  }
  int handed = -1;
  r = sd_bus_message_read(reply.get(), "h", &handed);
  // A reply whose argument is not a descriptor, or a negative one, is treated like a missing
  // service.
  if (r < 0 || handed < 0) return Failed(ENOENT, "the disk service answered without a descriptor");
  // The reply's descriptor closes with the reply: keep a copy of our own.
  TXUDisksAnswer answer;
  answer.Fd = ::fcntl(handed, F_DUPFD_CLOEXEC, 0);
  if (answer.Fd < 0) {
    // fcntl returns -1 on failure, so Fd stays negative and the caller gets errno and its text
    // instead of a descriptor.
    answer.Error = errno;
    answer.Reason = std::strerror(answer.Error);
  }
  return answer;
}
