// Reading a card through UDisks2.
#include "toolkit/udisks_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>
#include <cerrno>

#include "platform/block_device.h"

// Every failure sets `error` and returns -1; on success `error` is left untouched.
int OpenForBackup(const std::string& devicePath, int& error) {
  QDBusConnection bus = QDBusConnection::systemBus();
  // An unreachable system bus reports ENOENT, the same as an unknown service.
  if (!bus.isConnected()) {
    error = ENOENT;
    return -1;
  }
  QDBusInterface block(QStringLiteral("org.freedesktop.UDisks2"),
                       QString::fromStdString(UDisksBlockObjectPath(devicePath)),
                       QStringLiteral("org.freedesktop.UDisks2.Block"), bus);
  // The desktop's password prompt may take its time.
  block.setTimeout(5 * 60 * 1000);
  QVariantMap options;
  // Setting auth.no_user_interaction to false allows UDisks2 to ask the user for authorization,
  // which is why the timeout above is long.
  options.insert(QStringLiteral("auth.no_user_interaction"), false);
  const QDBusReply<QDBusUnixFileDescriptor> reply = block.call(QStringLiteral("OpenForBackup"), options);
  if (!reply.isValid() || !reply.value().isValid()) {
    const QString name = reply.error().name();
    // Error names that contain NotAuthorized or end in AccessDenied become EACCES. Every other
    // failure, including a timeout or an invalid descriptor, becomes ENOENT.
    error = name.contains(QStringLiteral("NotAuthorized")) || name.endsWith(QStringLiteral("AccessDenied")) ? EACCES
                                                                                                         : ENOENT;
    return -1;
  }
  // The reply's descriptor closes with it: keep a copy of our own.
  const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) error = errno;
  return fd;
}

// Registers OpenForBackup as the platform's device-open fallback. Calling it again simply sets the
// same function.
void InstallUDisksFallback() { SetDeviceOpenFallback(&OpenForBackup); }
