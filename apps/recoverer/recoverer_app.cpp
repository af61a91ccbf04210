// The recovery program's start: one copy only, then the data module and the main loop.
#include "apps/recoverer/recoverer_app.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "apps/recoverer/uniq.h"
#include "core/app/msg_window.h"
#include "platform/block_device.h"
#include "platform/device_access.h"
#include "recovery/wizard/cluster_error_frm.h"
#include "recovery/wizard/lyx_frm.h"
#include "recovery/wizard/lyx_view_gear.h"
#include "recovery/wizard/wizard_ui.h"
#include "toolkit/qt_main_waker.h"

namespace {

// Ends the loop once the main window has closed (a refused close keeps it open).
class TXCloseWatcher : public QObject {
 public:
  TXCloseWatcher(QWidget& window, QEventLoop& loop) : Window_(window), Loop_(loop) { window.installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &Window_ && event->type() == QEvent::Close)
      QTimer::singleShot(0, &Loop_, [this] {
        if (!Window_.isVisible()) Loop_.quit();
      });
    return false;
  }

 private:
  QWidget& Window_;
  QEventLoop& Loop_;
};

}  // namespace

int RunRecoverer(int argc, const char* const* argv, const std::function<void(TUniQ&)>& started) {
  TXQtMainWaker waker;
  TXPlatformApp services(waker, argc, argv);
  services.App().SetTitle(kLyxAppTitle);
  services.App().SetVersion(BRINDLE_VERSION);
  QApplication::setApplicationDisplayName(QString::fromUtf8(kLyxAppTitle));
  QApplication::setDesktopFileName(QStringLiteral("recoverer"));
  // Another copy is running: end at once, without a word.
  if (!services.App().CheckSingleInstance(kLyxAppTitle)) return 0;

  // Cards this user may not read are opened through the desktop's disk service.
  InstallUDisksDeviceAccess();
  QEventLoop loop;
  {
    TUniQ uniq(services, waker);
    TXLyxFrm& window = uniq.MainWindow();
    // An unreadable cluster while imaging a card is asked about in a window.
    TXDRClusterErrorWindowAsker clusterErrors(&window);
    uniq.Engine().SetClusterErrorAsker(&clusterErrors);
    // Another process (the uninstaller) may ask this copy to close.
    auto messages = Make<TXMsgWindow>();
    messages->OnTerminate = [&window] { window.ForceClose(); };
    TXCloseWatcher watcher(window, loop);
    window.show();
    if (started) started(uniq);
    if (window.isVisible()) loop.exec();
    messages.reset();
    uniq.Engine().SetClusterErrorAsker(nullptr);
  }
  SetDeviceOpenFallback({});
  return 0;
}
