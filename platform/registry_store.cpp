// The registry on SQLite: keys as a tree of rows, values beside them, names without case.
#include "platform/registry_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The root key's row id: the schema inserts it with id 1 and no parent, and every key path is
// walked from it; FindKey reports a missing key or a failure as 0 instead.
constexpr int64_t kRootKey = 1;
// Marks our databases so that someone else's SQLite file is never taken for a hive.
constexpr int kApplicationId = 0x42524744;

constexpr const char* kSchema = R"sql(
CREATE TABLE keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  UNIQUE(parent, name));
CREATE TABLE vals(
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB,
  PRIMARY KEY(key, name)) WITHOUT ROWID;
INSERT INTO keys(id, parent, name) VALUES(1, NULL, '');
PRAGMA application_id = 1112688452;
PRAGMA user_version = 1;
)sql";

// XDG_CONFIG_HOME is used only when it is an absolute path. Otherwise the order is HOME, then the
// password database's home for the real uid, then /tmp, each with /.config appended.
std::string ConfigHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == 0) {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw != nullptr ? pw->pw_dir : "/tmp";
  }
  return std::string(home) + "/.config";
}

bool IsCorruption(int code) {
  // Open turns extended result codes on, so the low byte is kept to get the primary code. For
  // example SQLITE_CORRUPT_VTAB (267) gives 267 & 0xff = 11, which is SQLITE_CORRUPT.
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Runs a query whose first row's first column is text or a number; the SQLite code.
int QueryText(sqlite3* db, const char* sql, std::string& text) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  // Taking ownership at once finalizes the statement on every return path; a failed prepare leaves
  // raw null.
  TXSqliteStatement statement(raw);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(raw);
  if (rc == SQLITE_ROW) {
    const auto* t = sqlite3_column_text(raw, 0);
    // A NULL column becomes an empty string. When the query yields no row at all, `text` keeps
    // whatever value it had before the call.
    text = t != nullptr ? reinterpret_cast<const char*>(t) : "";
    return SQLITE_OK;
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Moves a database that SQLite cannot read out of the way, with its journal files, under a
// name that says what it is; the data is the user's, so it is never deleted.
std::string KeepAside(const std::string& path) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  // The name uses local time to the second. A second file kept within the same second gets -2,
  // then -3, and so on, from the loop below.
  std::string kept = path + ".corrupt-" + stamp;
  std::error_code ec;
  for (int n = 2; fs::exists(kept, ec); ++n) kept = path + ".corrupt-" + stamp + "-" + std::to_string(n);
  // If the rename fails, nothing is moved and the empty result leaves KeptAs empty. The -wal and
  // -shm files follow only once the database itself has been moved, and failures there are
  // ignored.
  fs::rename(path, kept, ec);
  if (ec) return {};
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignored;
    if (fs::exists(path + suffix, ignored)) fs::rename(path + suffix, kept + suffix, ignored);
  }
  return kept;
}

// Binds text without copying; the caller keeps it alive until the statement is reset.
void BindText(sqlite3_stmt* s, int index, std::string_view text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Resets a cached statement when it goes out of scope.
class TXStatementUse {
 public:
  // The destructor's reset and clear_bindings run on every exit from the scope. That leaves the
  // cached statement ready for its next use and holding no SQLITE_STATIC pointers to the caller's
  // text once that text can go away.
  explicit TXStatementUse(const TXSqliteStatement& s) : S_(s.get()) {}
  ~TXStatementUse() {
    sqlite3_reset(S_);
    sqlite3_clear_bindings(S_);
  }
  sqlite3_stmt* operator*() const { return S_; }

 private:
  sqlite3_stmt* S_;
};

// Reads a value stored as a type column followed at once by its data column. Only the three known
// types give a value; any other stored number, or a UInt32 outside 0..UINT32_MAX, gives nullopt.
// String length comes from column_bytes, so text containing zero bytes keeps its full length.
std::optional<TXRegistryValue> ColumnValue(sqlite3_stmt* s, int typeColumn) {
  const int type = sqlite3_column_int(s, typeColumn);
  const int data = typeColumn + 1;
  switch (static_cast<TXRegistryType>(type)) {
    case TXRegistryType::rtString: {
      const auto* t = sqlite3_column_text(s, data);
      return TXRegistryValue::String(t != nullptr ? std::string(reinterpret_cast<const char*>(t),
                                                                static_cast<size_t>(sqlite3_column_bytes(s, data)))
                                                  : std::string());
    }
    case TXRegistryType::rtUInt32: {
      const sqlite3_int64 n = sqlite3_column_int64(s, data);
      if (n < 0 || n > UINT32_MAX) return std::nullopt;
      return TXRegistryValue::UInt32(static_cast<uint32_t>(n));
    }
    case TXRegistryType::rtBinary: {
      const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(s, data));
      const int size = sqlite3_column_bytes(s, data);
      return TXRegistryValue::Binary(b != nullptr ? std::vector<uint8_t>(b, b + size) : std::vector<uint8_t>());
    }
  }
  return std::nullopt;
}

}  // namespace

std::string RegistryStorePath(TXRegistryHive hive) {
  const std::string folder = ConfigHome() + "/Brindle/";
  // Both hives live in the same folder under different file names.
  return folder + (hive == TXRegistryHive::rhCurrentUser ? "registry.sqlite" : "registry-machine.sqlite");
}

std::unique_ptr<TXRegistryStore> TXRegistryStore::Open(TXRegistryHive hive, const Options& options,
                                                       TXRegistryOpenResult& result) {
  return Open(RegistryStorePath(hive), options, result);
}

std::unique_ptr<TXRegistryStore> TXRegistryStore::Open(const std::string& path, const Options& options,
                                                       TXRegistryOpenResult& result) {
  // Cleared first so that every return leaves only the fields this call set.
  result = {};
  std::error_code ec;
  const bool exists = fs::exists(path, ec);
  // A missing file is reported as osMissing only when creation is off. With Create, the parent
  // folders are made, and any error there is left for sqlite3_open_v2 to report.
  if (!exists && !options.Create) {
    result.Status = TXRegistryOpenStatus::osMissing;
    result.Error = "no settings stored yet";
    return nullptr;
  }
  if (!exists) fs::create_directories(fs::path(path).parent_path(), ec);

  sqlite3* raw = nullptr;
  // Without SQLITE_OPEN_CREATE, a file that vanished after the exists check makes the open fail
  // instead of creating an empty hive.
  const int flags = SQLITE_OPEN_READWRITE | (options.Create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  TXSqliteDb db(raw);
  // The shared failure path takes the connection's message when a connection was opened, else the
  // generic text for the code. A corruption code closes the connection before moving the files
  // aside; every other code gives osFailed and leaves the file in place.
  const auto failed = [&](int code) -> std::unique_ptr<TXRegistryStore> {
    result.Error = path + ": " + (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(code));
    if (IsCorruption(code)) {
      db.reset();
      result.KeptAs = KeepAside(path);
      result.Status = TXRegistryOpenStatus::osCorrupt;
    } else {
      result.Status = TXRegistryOpenStatus::osFailed;
    }
    return nullptr;
  };
  if (rc != SQLITE_OK) return failed(rc);
  // Extended codes are on from the first query, and IsCorruption masks them back. The busy timeout
  // makes each query wait for another process's lock instead of failing with SQLITE_BUSY at once.
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, options.BusyTimeoutMs);

  std::string text;
  // A whole check is cheap for a settings-sized database and finds damage a header read misses.
  if ((rc = QueryText(raw, "PRAGMA quick_check", text)) != SQLITE_OK) return failed(rc);
  // Any answer other than exactly "ok" counts as damage, since quick_check lists the problems
  // instead. The connection is closed and the file moved aside, as in failed().
  if (text != "ok") {
    result.Error = path + ": damaged database (" + text + ")";
    db.reset();
    result.KeptAs = KeepAside(path);
    result.Status = TXRegistryOpenStatus::osCorrupt;
    return nullptr;
  }
  std::string tables;
  if ((rc = QueryText(raw, "SELECT count(*) FROM sqlite_master", tables)) != SQLITE_OK) return failed(rc);
  // No rows in sqlite_master means an empty or brand-new file, which gets the schema; a file that
  // already has tables is not changed here.
  if (tables == "0") {
    // BEGIN IMMEDIATE: two programs creating the schema at once take turns.
    if ((rc = sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)) != SQLITE_OK) return failed(rc);
    // The tables are counted again under the write lock, because another process may have created
    // the schema while this one waited, and running kSchema twice would fail on CREATE TABLE.
    if ((rc = QueryText(raw, "SELECT count(*) FROM sqlite_master", tables)) == SQLITE_OK && tables == "0")
      rc = sqlite3_exec(raw, kSchema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      // The message is copied before ROLLBACK, which can replace the connection's error text. It
      // is written back after failed(), which reads sqlite3_errmsg again.
      const std::string message = sqlite3_errmsg(raw);
      sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
      auto out = failed(rc);
      result.Error = path + ": " + message;
      return out;
    }
  }
  std::string id;
  // The id is checked after the schema step, so a file this call just created passes. An existing
  // database from another program is refused here without being touched or moved aside.
  if ((rc = QueryText(raw, "PRAGMA application_id", id)) != SQLITE_OK) return failed(rc);
  if (id != std::to_string(kApplicationId)) {
    result.Status = TXRegistryOpenStatus::osFailed;
    result.Error = path + ": a SQLite database of another program";
    return nullptr;
  }
  // WAL lets one program read while the other writes; set only once the file is known ours.
  if ((rc = QueryText(raw, "PRAGMA journal_mode = WAL", text)) != SQLITE_OK) return failed(rc);
  // In WAL mode NORMAL never corrupts; a power cut may only lose the last change.
  if ((rc = QueryText(raw, "PRAGMA synchronous = NORMAL", text)) != SQLITE_OK) return failed(rc);
  // This is needed on every connection, because DeleteKey relies on the cascading deletes of both
  // tables.
  if ((rc = QueryText(raw, "PRAGMA foreign_keys = ON", text)) != SQLITE_OK) return failed(rc);

  // The constructor is private, hence new. The connection moves into the store, so a failed
  // Prepare destroys the store and closes the connection with it.
  std::unique_ptr<TXRegistryStore> store(new TXRegistryStore(std::move(db)));
  if (!store->Prepare()) {
    result.Status = TXRegistryOpenStatus::osFailed;
    result.Error = path + ": " + store->Error_;
    return nullptr;
  }
  result.Status = TXRegistryOpenStatus::osOpened;
  return store;
}

TXRegistryStore::~TXRegistryStore() = default;

// Each statement is prepared once per connection and reused through TXStatementUse;
// SQLITE_PREPARE_PERSISTENT marks them as long-lived. On a failure, the statements prepared so far
// stay owned by their members and Error_ holds the message.
bool TXRegistryStore::Prepare() {
  const std::pair<TXSqliteStatement*, const char*> statements[] = {
      {&FindChild_, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2"},
      {&AddChild_, "INSERT INTO keys(parent, name) VALUES(?1, ?2)"},
      {&DeleteKey_, "DELETE FROM keys WHERE id = ?1"},
      {&ListKeys_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY name"},
      {&ListValues_, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY name"},
      {&ReadValue_, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2"},
      {&WriteValue_, "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                     "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data"},
      {&DeleteValue_, "DELETE FROM vals WHERE key = ?1 AND name = ?2"},
  };
  for (const auto& [statement, sql] : statements) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(Db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK)
      return Fail("prepare");
    statement->reset(raw);
  }
  return true;
}

bool TXRegistryStore::Fail(const char* what) {
  Error_ = std::string(what) + ": " + sqlite3_errmsg(Db_.get());
  return false;
}

bool TXRegistryStore::Exec(const char* sql) {
  return sqlite3_exec(Db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK || Fail(sql);
}

bool TXRegistryStore::Transact(const std::function<bool()>& changes) {
  // Nested calls, including the Change wrappers inside a caller's Transact, run in the transaction
  // already open. Only the outermost call begins and ends it, so all of them commit or roll back
  // together.
  if (InTransaction_) return changes();
  // IMMEDIATE takes the write lock up front, so a writer waits for the other process
  // instead of failing when it upgrades a read.
  if (!Exec("BEGIN IMMEDIATE")) return false;
  InTransaction_ = true;
  bool ok = false;
  try {
    ok = changes();
  } catch (...) {
    // The flag is cleared before the rollback and rethrow, so the store can begin a new
    // transaction after an exception.
    InTransaction_ = false;
    sqlite3_exec(Db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  InTransaction_ = false;
  if (ok && Exec("COMMIT")) return true;
  // Error_ was set either by the change itself or by Exec when COMMIT failed. It is kept across
  // the ROLLBACK so LastError reports that cause.
  const std::string error = Error_;
  sqlite3_exec(Db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  Error_ = error;
  return false;
}

bool TXRegistryStore::Change(const std::function<bool()>& change) { return Transact(change); }

int64_t TXRegistryStore::FindKey(std::string_view key, bool create) {
  // Walks from the root one name at a time, looking each name up under the previous id. For a key
  // of two names where only the first exists, it finds the first's id, then, with create, inserts
  // the second under it and takes its id from last_insert_rowid. A key that splits into no names
  // yields the root's id.
  int64_t id = kRootKey;
  for (const std::string& name : SplitRegistryKey(key)) {
    {
      // The inner block resets FindChild_ before AddChild_ runs, so the lookup is no longer active
      // while the insert steps.
      TXStatementUse find(FindChild_);
      sqlite3_bind_int64(*find, 1, id);
      BindText(*find, 2, name);
      const int rc = sqlite3_step(*find);
      if (rc == SQLITE_ROW) {
        id = sqlite3_column_int64(*find, 0);
        continue;
      }
      // The comma expression records the error and then returns 0.
      if (rc != SQLITE_DONE) return Fail("find key"), 0;
    }
    if (!create) {
      Error_ = "key not found";
      return 0;
    }
    TXStatementUse add(AddChild_);
    sqlite3_bind_int64(*add, 1, id);
    BindText(*add, 2, name);
    if (sqlite3_step(*add) != SQLITE_DONE) return Fail("create key"), 0;
    id = sqlite3_last_insert_rowid(Db_.get());
  }
  return id;
}

// A missing key also leaves "key not found" in Error_.
bool TXRegistryStore::KeyExists(std::string_view key) { return FindKey(key, false) != 0; }

bool TXRegistryStore::CreateKey(std::string_view key) {
  return Change([&] { return FindKey(key, true) != 0; });
}

bool TXRegistryStore::DeleteKey(std::string_view key) {
  return Change([&] {
    const int64_t id = FindKey(key, false);
    // Deleting a missing key counts as success, so repeating a delete does not fail.
    if (id == 0) return true;  // already gone
    if (id == kRootKey) {
      Error_ = "the root cannot be deleted";
      return false;
    }
    TXStatementUse del(DeleteKey_);
    sqlite3_bind_int64(*del, 1, id);
    // The foreign keys cascade to every subkey and value below.
    return sqlite3_step(*del) == SQLITE_DONE || Fail("delete key");
  });
}

// Names come back sorted by the column's NOCASE collation. A missing key gives nullopt with Error_
// set by FindKey.
std::optional<std::vector<std::string>> TXRegistryStore::SubKeys(std::string_view key) {
  const int64_t id = FindKey(key, false);
  if (id == 0) return std::nullopt;
  TXStatementUse list(ListKeys_);
  sqlite3_bind_int64(*list, 1, id);
  std::vector<std::string> names;
  int rc;
  while ((rc = sqlite3_step(*list)) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(*list, 0)));
  if (rc != SQLITE_DONE) return Fail("list keys"), std::nullopt;
  return names;
}

std::optional<std::vector<TXRegistryEntry>> TXRegistryStore::Values(std::string_view key) {
  const int64_t id = FindKey(key, false);
  if (id == 0) return std::nullopt;
  TXStatementUse list(ListValues_);
  sqlite3_bind_int64(*list, 1, id);
  std::vector<TXRegistryEntry> entries;
  int rc;
  // Column 1 holds the type and column 2 the data, matching ColumnValue's layout.
  while ((rc = sqlite3_step(*list)) == SQLITE_ROW) {
    // A row of an unknown type (a newer program's) is left out rather than misread.
    if (auto value = ColumnValue(*list, 1))
      entries.push_back({reinterpret_cast<const char*>(sqlite3_column_text(*list, 0)), std::move(*value)});
  }
  if (rc != SQLITE_DONE) return Fail("list values"), std::nullopt;
  return entries;
}

std::optional<TXRegistryValue> TXRegistryStore::ReadValue(std::string_view key, std::string_view name) {
  const int64_t id = FindKey(key, false);
  if (id == 0) return std::nullopt;
  TXStatementUse read(ReadValue_);
  sqlite3_bind_int64(*read, 1, id);
  BindText(*read, 2, name);
  const int rc = sqlite3_step(*read);
  if (rc == SQLITE_ROW) return ColumnValue(*read, 0);
  // Error_ separates the two nullopt cases: "value not found" for an absent value, or the SQLite
  // message when the step failed.
  if (rc != SQLITE_DONE) Fail("read value");
  else Error_ = "value not found";
  return std::nullopt;
}

bool TXRegistryStore::WriteValue(std::string_view key, std::string_view name, const TXRegistryValue& value) {
  return Change([&] {
    // Every missing key on the path is created first, inside the same transaction, so a failed
    // write also drops those new keys.
    const int64_t id = FindKey(key, true);
    if (id == 0) return false;
    TXStatementUse write(WriteValue_);
    sqlite3_bind_int64(*write, 1, id);
    BindText(*write, 2, name);
    // A UInt32 is bound as a 64-bit integer, so values above INT32_MAX stay positive. For example,
    // 4000000000 is stored as 4000000000 and passes ColumnValue's range check when read back.
    sqlite3_bind_int(*write, 3, static_cast<int>(value.Type));
    switch (value.Type) {
      case TXRegistryType::rtString: BindText(*write, 4, value.Text); break;
      case TXRegistryType::rtUInt32: sqlite3_bind_int64(*write, 4, value.Number); break;
      case TXRegistryType::rtBinary:
        // SQLITE_STATIC holds here because `value` outlives the step and TXStatementUse clears the
        // binding afterwards.
        sqlite3_bind_blob(*write, 4, value.Bytes.data(), static_cast<int>(value.Bytes.size()), SQLITE_STATIC);
        break;
    }
    return sqlite3_step(*write) == SQLITE_DONE || Fail("write value");
  });
}

bool TXRegistryStore::DeleteValue(std::string_view key, std::string_view name) {
  return Change([&] {
    const int64_t id = FindKey(key, false);
    // A missing key means the value is already absent, which counts as success.
    if (id == 0) return true;
    TXStatementUse del(DeleteValue_);
    sqlite3_bind_int64(*del, 1, id);
    BindText(*del, 2, name);
    return sqlite3_step(*del) == SQLITE_DONE || Fail("delete value");
  });
}
