/*
 * Checks the built-in artwork. Every icon name the windows ask for must resolve through ThemeIcon,
 * and OwnIcon must draw it with real pixels. Each named picture must have its design size, double
 * at scale 2.0 and be at least a fifth painted. Unknown names give null results. A gallery test
 * lays every icon and picture out in one widget and saves a screenshot to look at, and a last test
 * checks how stored "label|patterns" filter strings turn into Qt name filters.
 */
#include "toolkit/artwork.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include "tests/toolkit/screenshot.h"

#include "toolkit/file_dialogs.h"

namespace {

// Counts the pixels that are not fully transparent: a drawing, not an empty square.
int PaintedPixels(const QImage& image) {
  // Looks at every pixel through qAlpha, so a 32x32 image gives a count from 0 to 1024; any alpha
  // above zero counts, even a faint edge.
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  return n;
}

TEST(ArtworkTest, EveryIconTheWindowsAskForIsDrawnWithoutATheme) {
  for (const char* name :
       {"drive-removable-media", "image-x-generic", "video-x-generic", "audio-x-generic", "dialog-information",
        "dialog-warning", "dialog-question", "dialog-error", "folder", "folder-open", "go-previous", "go-next",
        "view-refresh", "help-contents", "help-about", "document-save", "document-open", "edit-delete"}) {
    SCOPED_TRACE(name);
    const QIcon icon = ThemeIcon(name);
    ASSERT_FALSE(icon.isNull());
    // OwnIcon is checked apart from ThemeIcon so the drawing itself is tested; more than 100 of
    // the 1024 pixels at 32x32 rules out an empty or nearly empty square.
    EXPECT_GT(PaintedPixels(OwnIcon(name).pixmap(32, 32).toImage()), 100);
  }
  // An unknown name yields a null icon rather than some fallback picture.
  EXPECT_TRUE(OwnIcon("no-such-icon").isNull());
}

TEST(ArtworkTest, PicturesHaveTheirDesignSizesAndScaleForDenseScreens) {
  struct Case {
    const char* Name;
    QSize Size;
  };
  for (const Case& c : {Case{"start", {400, 200}}, Case{"tile", {16, 60}}, Case{"top", {240, 60}},
                        Case{"smiley", {32, 32}}, Case{"arrow", {32, 32}}, Case{"image", {72, 72}},
                        Case{"video", {72, 72}}, Case{"audio", {72, 72}}, Case{"simage", {22, 16}},
                        Case{"svideo", {22, 16}}, Case{"saudio", {22, 16}}}) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(PictureSize(c.Name), c.Size);
    const QImage image = Picture(c.Name, {}, 2.0);
    // Scale 2.0 doubles both sides, e.g. "tile" at 16x60 must come back as 32x120.
    EXPECT_EQ(image.size(), c.Size * 2);
    // At least a fifth must be painted: for "image" at 144x144 that is more than 4147 of its 20736
    // pixels.
    EXPECT_GT(PaintedPixels(image), image.width() * image.height() / 5);
  }
  // An unknown picture name yields a null image.
  EXPECT_TRUE(Picture("nothing").isNull());
}

TEST(ArtworkTest, GalleryOfEveryIconAndPicture) {
  QWidget gallery;
  gallery.setStyleSheet("background: white;");
  auto* grid = new QGridLayout(&gallery);
  int i = 0;
  for (const char* name :
       {"drive-removable-media", "image-x-generic", "video-x-generic", "audio-x-generic", "dialog-information",
        "dialog-warning", "dialog-question", "dialog-error", "folder", "folder-open", "go-previous", "go-next",
        "view-refresh", "help-contents", "help-about", "document-save", "document-open", "edit-delete"}) {
    auto* label = new QLabel(&gallery);
    label->setPixmap(OwnIcon(name).pixmap(48, 48));
    label->setToolTip(name);
    // Nine icons a row: the 18 icons fill rows 0 and 1, e.g. index 10 lands at row 1, column 1.
    grid->addWidget(label, i / 9, i % 9);
    ++i;
  }
  int column = 0;
  for (const char* name : {"smiley", "arrow", "image", "video", "audio", "simage", "svideo", "saudio", "tile"}) {
    auto* label = new QLabel(&gallery);
    label->setPixmap(QPixmap::fromImage(Picture(name)));
    // The small pictures take row 2, one column each, below the two icon rows.
    grid->addWidget(label, 2, column++);
  }
  auto* start = new QLabel(&gallery);
  start->setPixmap(QPixmap::fromImage(Picture("start")));
  // The two wide pictures share row 3: "start" spans five columns and "top" the remaining four.
  grid->addWidget(start, 3, 0, 1, 5);
  auto* top = new QLabel(&gallery);
  top->setPixmap(QPixmap::fromImage(Picture("top")));
  grid->addWidget(top, 3, 5, 1, 4);
  gallery.show();
  // Only the written file is checked; the gallery's content is judged by eye.
  EXPECT_FALSE(SaveScreenshot(gallery, "gallery").isEmpty());
}

TEST(FileDialogFilterTest, StoredFiltersBecomeQtNameFilters) {
  struct Case {
    const char* Stored;
    const char* Qt;
  };
  for (const Case& c : {
           // A label already followed by its patterns is kept as it stands, a bare label gets its
           // patterns appended in parentheses with ';' turned into a space, pairs are joined by
           // ";;", and text without a pattern part gives an empty filter.
           Case{"Text files (*.txt)|*.txt|All files (*.*)|*.*", "Text files (*.txt);;All files (*.*)"},
           Case{"Card image files|*.bin", "Card image files (*.bin)"},
           Case{"Pictures|*.jpg;*.png", "Pictures (*.jpg *.png)"},
           Case{"", ""},
           Case{"Dangling text", ""},
       }) {
    SCOPED_TRACE(c.Stored);
    EXPECT_EQ(QtNameFilters(c.Stored).toStdString(), c.Qt);
  }
}

}  // namespace
