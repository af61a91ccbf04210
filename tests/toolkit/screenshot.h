// Saves what a window shows as a PNG under the build's screenshots folder.
#pragma once

#include <QString>
#include <QWidget>

// Renders `widget` (offscreen is fine) into "<Suite>.<Test>-<page>.png" and returns the
// file's path; empty when it could not be written.
QString SaveScreenshot(QWidget& widget, const QString& page);
