// Screenshots for tests.
#include "tests/toolkit/screenshot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

QString SaveScreenshot(QWidget& widget, const QString& page) {
  QCoreApplication::processEvents();  // pending layouts and repaints
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no test info, and the file is named just "screenshot".
  QString name = info != nullptr ? QStringLiteral("%1.%2").arg(info->test_suite_name(), info->name())
                                 : QStringLiteral("screenshot");
  // '/' would make a subfolder in the path, so it becomes '_'; e.g. suite A, test B, page "save"
  // gives "A.B-save.png".
  name.replace('/', '_');
  const QString path = QDir(QStringLiteral(BRINDLE_SCREENSHOT_DIR)).filePath(name + "-" + page + ".png");
  const QPixmap pixmap = widget.grab();
  return pixmap.save(path, "PNG") ? path : QString();
}
