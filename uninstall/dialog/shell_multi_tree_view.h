// A read-only tree of folders and files that shows several root folders side by side.
#pragma once

#include <QTreeWidget>
#include <string>
#include <vector>

class TXShellMultiTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TXShellMultiTreeView(QWidget* parent = nullptr);

  // Remembers `path` and, when it is a folder, adds a top-level node for it with its
  // contents one level deep, and selects it.
  void AddRoot(const std::string& path);
  // Removes every node and adds each remembered root again that is still a folder.
  void Refresh();
  // Forgets the roots and removes every node.
  void ClearRoots();
  const std::vector<std::string>& Roots() const { return Roots_; }

  // The selected node's path; empty when nothing is selected.
  std::string SelectedPath() const;
  // True when the selected node is a folder.
  bool SelectedIsFolder() const;
  // The node showing `path`, or null.
  QTreeWidgetItem* NodeOf(const std::string& path) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const std::string& path, const QString& text, bool folder);
  void AddRootNode(const std::string& path);

  std::vector<std::string> Roots_;
};
