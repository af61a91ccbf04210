// recoverer: the recovery wizard.
#include <QApplication>

#include "apps/recoverer/recoverer_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return RunRecoverer(argc, argv);
}
