// The leftover-folder tree.
#include "uninstall/dialog/shell_multi_tree_view.h"

#include <QFileIconProvider>
#include <QHeaderView>
#include <QMouseEvent>
#include <algorithm>
#include <filesystem>

#include "uninstall/dialog/leftover_folders.h"

namespace fs = std::filesystem;

namespace {
// Each node stores its full path and whether it is a folder in these two roles of column 0;
// SelectedPath, SelectedIsFolder and NodeOf read them back.
constexpr int kPathRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;
// A folder with more entries than this shows the first ones only.
constexpr size_t kMaxChildren = 10000;
}  // namespace

TXShellMultiTreeView::TXShellMultiTreeView(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("FilesTree");
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
}

QTreeWidgetItem* TXShellMultiTreeView::AddNode(QTreeWidgetItem* parent, const std::string& path, const QString& text,
                                               bool folder) {
  // One icon provider serves every node of every tree.
  static QFileIconProvider icons;
  // A null parent makes a top-level node of this tree.
  auto* node = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  node->setText(0, text);
  node->setData(0, kPathRole, QString::fromStdString(path));
  node->setData(0, kFolderRole, folder);
  node->setIcon(0, icons.icon(folder ? QFileIconProvider::Folder : QFileIconProvider::File));
  return node;
}

void TXShellMultiTreeView::AddRootNode(const std::string& path) {
  // A missing path or a link gets no node, though AddRoot has already remembered it, so a later
  // Refresh tries it again.
  if (!IsRealFolder(path)) return;
  QTreeWidgetItem* root = AddNode(nullptr, path, QString::fromStdString(path), true);
  // The contents, folders first, each by name; links are shown as what they are, not entered.
  struct Entry {
    std::string Name;
    bool Folder;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  // Listing stops at the first error or after kMaxChildren entries; whatever was read before an
  // error is still shown.
  for (fs::directory_iterator it(path, ec), end; !ec && it != end && entries.size() < kMaxChildren;
       it.increment(ec)) {
    // symlink_status does not follow links, so a link to a folder is marked as a file: it is never
    // expanded, and Delete removes it as a link.
    const bool folder = fs::symlink_status(it->path(), ec).type() == fs::file_type::directory;
    entries.push_back({it->path().filename().string(), folder});
  }
  // Folders sort before files, then by byte order of the names: a folder "b" comes before a file
  // "a.txt", and "B" before "a".
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.Folder != b.Folder ? a.Folder : a.Name < b.Name; });
  // Avoids a double slash: both "/opt/app/" and "/opt/app" give child paths like "/opt/app/x".
  const std::string base = path.ends_with('/') ? path : path + "/";
  for (const Entry& e : entries) AddNode(root, base + e.Name, QString::fromStdString(e.Name), e.Folder);
  root->setExpanded(true);
  // With several roots, the one added last ends up current.
  setCurrentItem(root);
}

void TXShellMultiTreeView::AddRoot(const std::string& path) {
  Roots_.push_back(path);
  AddRootNode(path);
}

void TXShellMultiTreeView::Refresh() {
  // Deletes every node, so pointers from NodeOf are invalid afterwards.
  clear();
  for (const std::string& path : Roots_) AddRootNode(path);
}

void TXShellMultiTreeView::ClearRoots() {
  Roots_.clear();
  clear();
}

std::string TXShellMultiTreeView::SelectedPath() const {
  const QTreeWidgetItem* node = currentItem();
  // A current node that is not selected gives an empty path, which DeleteBtnClick treats as
  // nothing to delete.
  return node != nullptr && node->isSelected() ? node->data(0, kPathRole).toString().toStdString() : std::string();
}

bool TXShellMultiTreeView::SelectedIsFolder() const {
  const QTreeWidgetItem* node = currentItem();
  return node != nullptr && node->data(0, kFolderRole).toBool();
}

QTreeWidgetItem* TXShellMultiTreeView::NodeOf(const std::string& path) const {
  const QString wanted = QString::fromStdString(path);
  // Walks all nodes depth-first; the first whose stored path equals `path` exactly wins, so "/a/"
  // and "/a" do not match each other.
  for (QTreeWidgetItemIterator it(const_cast<TXShellMultiTreeView*>(this)); *it != nullptr; ++it)
    if ((*it)->data(0, kPathRole).toString() == wanted) return *it;
  return nullptr;
}

void TXShellMultiTreeView::mousePressEvent(QMouseEvent* event) {
  // A right click selects the node under the pointer, as a left click does.
  if (event->button() == Qt::RightButton)
    if (QTreeWidgetItem* node = itemAt(event->position().toPoint())) setCurrentItem(node);
  // The base call still runs for every button, so normal selection and focus handling stay.
  QTreeWidget::mousePressEvent(event);
}
