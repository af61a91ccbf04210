// unwinder: undoes the installation an uninstall log describes.
#include <QApplication>

#include "apps/unwinder/unwinder_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return RunUnwinder(argc, argv);
}
