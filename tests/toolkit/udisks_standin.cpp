// A stand-in for the desktop's disk service on a private bus: it hands out a read-only
// descriptor of a card image for one device and refuses another, as UDisks2 does,
// and prints "asked NAME" for every request, so tests can count them.
// Usage: udisks_standin BUS-ADDRESS DEVICE-NAME IMAGE REFUSED-NAME
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>
#include <csignal>
#include <cstdio>

class TXStandinBlock : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Block")

 public:
  TXStandinBlock(QString name, QString image, bool refuse)
      : Name_(std::move(name)), Image_(std::move(image)), Refuse_(refuse) {}

 public slots:
  QDBusUnixFileDescriptor OpenForBackup(const QVariantMap&) {
    std::printf("asked %s\n", Name_.toLocal8Bit().constData());
    std::fflush(stdout);
    if (Refuse_) {
      sendErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorized"),
                     QStringLiteral("Not authorized to perform operation"));
      return {};
    }
    const int fd = ::open(Image_.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    QDBusUnixFileDescriptor handed(fd);
    ::close(fd);
    return handed;
  }

 private:
  QString Name_;
  QString Image_;
  bool Refuse_;
};

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  // A test that stopped reading after "ready" must not end the service.
  std::signal(SIGPIPE, SIG_IGN);
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("standin"));
  if (!bus.isConnected() || !bus.registerService(QStringLiteral("org.freedesktop.UDisks2"))) return 3;
  TXStandinBlock card(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), false);
  TXStandinBlock refused(QString::fromLocal8Bit(argv[4]), {}, true);
  const QString base = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");
  bus.registerObject(base + argv[2], &card, QDBusConnection::ExportAllSlots);
  bus.registerObject(base + argv[4], &refused, QDBusConnection::ExportAllSlots);
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "udisks_standin.moc"
