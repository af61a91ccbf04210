// The wizard's header: a caption over a background picture, with a progress bar.
#pragma once

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QWidget>

class TXWizTopPanel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString PageCaption READ PageCaption WRITE SetPageCaption)
  Q_PROPERTY(bool ShowProgress READ ShowProgress WRITE SetShowProgress)
  Q_PROPERTY(int Progress READ Progress WRITE SetProgress)

 public:
  explicit TXWizTopPanel(QWidget* parent = nullptr);

  QString PageCaption() const;
  void SetPageCaption(const QString& caption);
  bool ShowProgress() const;
  void SetShowProgress(bool show);
  // Position from 0 to 1000.
  int Progress() const;
  void SetProgress(int position);
  // The skin's "tile" and "top" pictures; either may be null.
  void SetSkinImages(const QImage& tile, const QImage& top);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Rebuilds the background at the panel's size.
  void RebuildBackground();

  QLabel* SubImage_;
  QLabel* SubLabel_;
  QProgressBar* SubProgress_;
  QImage Tile_, Top_;
};
