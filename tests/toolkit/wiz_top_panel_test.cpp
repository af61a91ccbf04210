/*
 * Checks TXWizTopPanel's header background and progress bar. Solid makes single-colour images 60
 * pixels high, and Background reads the colour at mid-height of the panel's "SubImage" label. The
 * background test can then tell where the top picture ends and the repeated tile begins. The bar
 * test checks the progress clamp and where the bar sits at two widths.
 */
#include "toolkit/wiz_top_panel.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "tests/toolkit/screenshot.h"
#include "toolkit/artwork.h"

namespace {

QImage Solid(QColor color, int width) {
  QImage image(width, 60, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// Row 30 is mid-height of the 60-pixel panel.
QColor Background(TXWizTopPanel& panel, int x) {
  const QImage image = panel.findChild<QLabel*>("SubImage")->pixmap().toImage();
  return image.pixelColor(x, 30);
}

TEST(WizTopPanelTest, BackgroundIsTheTopPictureAtTheRightAndTheTileRepeatedLeftwards) {
  TXWizTopPanel panel;
  panel.resize(200, 60);
  panel.show();
  const QColor panelColor = panel.palette().color(QPalette::Window);
  struct Case {
    const char* Name;
    bool Tile, Top;
    QColor Left, Right;
  };
  for (const Case& c : {Case{"both", true, true, Qt::red, Qt::blue}, Case{"tile only", true, false, Qt::red, Qt::red},
                        Case{"top only", false, true, panelColor, Qt::blue}}) {
    SCOPED_TRACE(c.Name);
    // The top picture is 50 wide, so the seam is at w-50: column w-51 shows the tile, or the
    // window colour without one, and w-50 the picture, or the tile when there is none.
    panel.SetSkinImages(c.Tile ? Solid(Qt::red, 7) : QImage(), c.Top ? Solid(Qt::blue, 50) : QImage());
    const int w = panel.width();  // at least what the caption and the bar need
    EXPECT_EQ(Background(panel, 0), c.Left);
    EXPECT_EQ(Background(panel, w - 51), c.Left);
    EXPECT_EQ(Background(panel, w - 50), c.Right);
    EXPECT_EQ(Background(panel, w - 1), c.Right);
  }
  // The last case had no tile, so at 400 wide the left shows the window colour and the right edge
  // the blue picture.
  panel.resize(400, 60);  // rebuilt at the new size
  QApplication::processEvents();
  EXPECT_EQ(Background(panel, 0), panelColor);
  EXPECT_EQ(Background(panel, 399), QColor(Qt::blue));
}

TEST(WizTopPanelTest, ProgressBarReachesToEightPixelsFromTheRightEdge) {
  TXWizTopPanel panel;
  panel.SetSkinImages(Picture("tile"), Picture("top"));
  panel.SetPageCaption("Scanning...");
  panel.SetShowProgress(true);
  panel.SetProgress(1500);  // clamped
  // Progress runs up to 1000.
  EXPECT_EQ(panel.Progress(), 1000);
  panel.SetProgress(250);
  for (int width : {480, 900}) {
    panel.resize(width, 60);
    panel.show();
    QApplication::processEvents();
    const QRect bar = panel.findChild<QProgressBar*>("SubProgress")->geometry();
    // right() is the bar's last pixel column, so adding one gives its end: at 480 wide it must end
    // at 472.
    EXPECT_EQ(bar.right() + 1, width - 8);
    EXPECT_GE(bar.left(), 212);  // right of the caption
    // The bar keeps a height of 17 at both widths.
    EXPECT_EQ(bar.height(), 17);
  }
  SaveScreenshot(panel, "progress");
}

}  // namespace
