// Icons and pictures: the desktop's theme first, our own compiled-in artwork otherwise.
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

// An icon by its freedesktop name ("dialog-warning", "image-x-generic", ...) from the
// desktop's icon theme, or our own drawing of it; null only for a name we do not draw.
QIcon ThemeIcon(const QString& name);
// Our own drawing of a freedesktop icon, ignoring the theme; null when we have none.
QIcon OwnIcon(const QString& name);
// One of our named pictures ("start", "tile", "top", "smiley", "arrow", "image", "video",
// "audio", "simage", "svideo", "saudio") at `size` (its design size when empty), drawn for
// `devicePixelRatio`; null for an unknown name.
QImage Picture(const QString& name, QSize size = {}, qreal devicePixelRatio = 1.0);
// The design size of a named picture; empty for an unknown name.
QSize PictureSize(const QString& name);
