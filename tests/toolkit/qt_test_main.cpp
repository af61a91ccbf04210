// GoogleTest main for window tests: an application on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

namespace {

QtMessageHandler StandardHandler = nullptr;

// The offscreen platform says so for every dialog; nothing to act on.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QStringLiteral("propagateSizeHints"))) return;
  if (StandardHandler != nullptr) StandardHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  StandardHandler = qInstallMessageHandler(QuietHandler);
  // Windows render offscreen unless the caller chose a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The same look on every desktop, so screenshots compare.
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
