// The registry on Linux: one SQLite database per hive under the user's configuration folder.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/settings/registry.h"

enum class TXRegistryHive {
  rhCurrentUser,   // $XDG_CONFIG_HOME/Brindle/registry.sqlite
  rhLocalMachine,  // beside it; writable where the file's permissions allow
};

// The database file of a hive; XDG_CONFIG_HOME, else ~/.config.
std::string RegistryStorePath(TXRegistryHive hive);

// How opening a store went.
enum class TXRegistryOpenStatus {
  osOpened,
  osMissing,  // no database yet and not asked to create one
  osCorrupt,  // not a usable SQLite database: kept aside under KeptAs
  osFailed,   // locked, unwritable, someone else's database, ...
};

struct TXRegistryOpenResult {
  TXRegistryOpenStatus Status = TXRegistryOpenStatus::osFailed;
  std::string Error;   // what went wrong
  std::string KeptAs;  // where a corrupt database was moved
};

// Frees SQLite handles.
struct TXSqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct TXSqliteFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TXSqliteDb = std::unique_ptr<sqlite3, TXSqliteClose>;
using TXSqliteStatement = std::unique_ptr<sqlite3_stmt, TXSqliteFinalize>;

// A hive in a SQLite database in WAL mode, shared safely by several processes: writers wait
// for each other up to the busy timeout, and every change is one transaction.
class TXRegistryStore : public IXRegistry {
 public:
  struct Options {
    bool Create = true;          // create the folder and the database when missing
    int BusyTimeoutMs = 5000;    // how long to wait for another process's transaction
  };

  // Opens the database at `path`; null with the reason in `result` when it cannot be used.
  static std::unique_ptr<TXRegistryStore> Open(const std::string& path, const Options& options,
                                               TXRegistryOpenResult& result);
  // Opens a hive's database.
  static std::unique_ptr<TXRegistryStore> Open(TXRegistryHive hive, const Options& options,
                                               TXRegistryOpenResult& result);
  ~TXRegistryStore() override;

  bool KeyExists(std::string_view key) override;
  bool CreateKey(std::string_view key) override;
  bool DeleteKey(std::string_view key) override;
  std::optional<std::vector<std::string>> SubKeys(std::string_view key) override;
  std::optional<std::vector<TXRegistryEntry>> Values(std::string_view key) override;
  std::optional<TXRegistryValue> ReadValue(std::string_view key, std::string_view name) override;
  bool WriteValue(std::string_view key, std::string_view name, const TXRegistryValue& value) override;
  bool DeleteValue(std::string_view key, std::string_view name) override;
  bool Transact(const std::function<bool()>& changes) override;
  std::string LastError() const override { return Error_; }

 private:
  explicit TXRegistryStore(TXSqliteDb db) : Db_(std::move(db)) {}
  bool Prepare();
  // Runs `change` in its own transaction unless one is open.
  bool Change(const std::function<bool()>& change);
  // The id of the key, optionally creating it; 0 when missing or on failure.
  int64_t FindKey(std::string_view key, bool create);
  bool Fail(const char* what);
  bool Exec(const char* sql);

  TXSqliteDb Db_;
  // Declared after the connection so they are finalized before it closes.
  TXSqliteStatement FindChild_, AddChild_, DeleteKey_, ListKeys_, ListValues_, ReadValue_, WriteValue_,
      DeleteValue_;
  bool InTransaction_ = false;
  std::string Error_;
};
