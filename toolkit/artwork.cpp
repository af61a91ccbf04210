// Icons and pictures.
#include "toolkit/artwork.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// The artwork sits in a static library: its resources must be registered by hand.
static void EnsureArtwork() {
  // The lambda initialises a function-local static, so Q_INIT_RESOURCE runs only on the first
  // call, however many icons and pictures are requested afterwards.
  static const bool registered = [] {
    Q_INIT_RESOURCE(artwork);
    return true;
  }();
  (void)registered;
}

namespace {

// Both path builders register the resources before building a ":/" path; e.g. "start" becomes
// ":/brindle/icons/start.svg".
QString IconPath(const QString& name) {
  EnsureArtwork();
  return QStringLiteral(":/brindle/icons/%1.svg").arg(name);
}
QString PicturePath(const QString& name) {
  EnsureArtwork();
  return QStringLiteral(":/brindle/pictures/%1.svg").arg(name);
}

}  // namespace

QIcon OwnIcon(const QString& name) {
  const QString path = IconPath(name);
  // The existence check makes a name with no bundled SVG return a null QIcon instead of an icon
  // that draws nothing.
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

QIcon ThemeIcon(const QString& name) {
  if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  return OwnIcon(name);
}

QSize PictureSize(const QString& name) {
  if (!QFile::exists(PicturePath(name))) return {};
  QSvgRenderer renderer(PicturePath(name));
  return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QImage Picture(const QString& name, QSize size, qreal devicePixelRatio) {
  if (!QFile::exists(PicturePath(name))) return {};
  QSvgRenderer renderer(PicturePath(name));
  if (!renderer.isValid()) return {};
  // An empty size falls back to the SVG's design size. The buffer is allocated in device pixels
  // (32x32 at ratio 2 gives 64x64), while rendering uses the logical rect because the painter
  // applies the image's ratio.
  if (size.isEmpty()) size = renderer.defaultSize();
  QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  // A new QImage holds uninitialised pixels, so it is cleared to transparent before drawing.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return image;
}
