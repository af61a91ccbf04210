// The SQLite registry: keys and values as the registry keeps them, several processes at
// once, and databases that cannot be used.
#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/temp_dir.h"

// posix_spawn takes the environment explicitly, so the children get the test's own.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temp folder. Path sits in a subfolder that does not exist yet, so Open
// has to create it when Create is set.
class RegistryStoreTest : public ::testing::Test {
 protected:
  // A failed open is reported through Result.Error, and null is still returned so that the
  // caller's ASSERT stops the test.
  std::unique_ptr<TXRegistryStore> OpenStore(TXRegistryStore::Options options = {}) {
    auto store = TXRegistryStore::Open(Path, options, Result);
    EXPECT_NE(store, nullptr) << Result.Error;
    return store;
  }
  // The files in the folder, by name.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir.Path())) names.push_back(e.path().filename().string());
    // Sorted so that comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir Dir;
  // Members are initialised in declaration order, so Dir must stay above Path, whose initializer
  // uses it.
  std::string Path = Dir / "Brindle/registry.sqlite";
  TXRegistryOpenResult Result;
};

TEST_F(RegistryStoreTest, KeysAndValuesCompareWithoutCaseAndKeepTheirTypes) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  const std::vector<uint8_t> bytes{0, 1, 0xFF, 0};
  // These spellings differ by a trailing backslash, a leading one, a doubled one and letter case,
  // yet all must name one key. The values cover CRLF inside a string, the largest 32-bit number,
  // bytes containing zeros, and empty binary data.
  EXPECT_TRUE(store->WriteValue("Software\\Brindle\\Lyx7\\", "Text", TXRegistryValue::String("a\r\nb")));
  EXPECT_TRUE(store->WriteValue("software\\BRINDLE\\lyx7", "Number", TXRegistryValue::UInt32(0xFFFFFFFF)));
  EXPECT_TRUE(store->WriteValue("\\Software\\\\Brindle\\Lyx7", "Bytes", TXRegistryValue::Binary(bytes)));
  EXPECT_TRUE(store->WriteValue("Software\\Brindle\\Lyx7", "Empty", TXRegistryValue::Binary({})));

  EXPECT_EQ(store->ReadValue("SOFTWARE\\brindle\\LYX7\\", "text"), TXRegistryValue::String("a\r\nb"));
  EXPECT_EQ(store->ReadValue("Software\\Brindle\\Lyx7", "NUMBER"), TXRegistryValue::UInt32(0xFFFFFFFF));
  EXPECT_EQ(store->ReadValue("Software\\Brindle\\Lyx7", "bytes"), TXRegistryValue::Binary(bytes));
  EXPECT_EQ(store->ReadValue("Software\\Brindle\\Lyx7", "Empty"), TXRegistryValue::Binary({}));
  // A missing value and a missing key both give an empty optional.
  EXPECT_FALSE(store->ReadValue("Software\\Brindle\\Lyx7", "Missing"));
  EXPECT_FALSE(store->ReadValue("Software\\Nobody", "Text"));

  // Writing under another spelling replaces the value, type included, and keeps the first name.
  EXPECT_TRUE(store->WriteValue("Software\\Brindle\\Lyx7", "TEXT", TXRegistryValue::UInt32(5)));
  // The four values are Text, Number, Bytes and Empty. In name order ignoring case they run Bytes,
  // Empty, Number, Text, which puts Text at index 3.
  const auto values = store->Values("Software\\Brindle\\Lyx7");
  ASSERT_TRUE(values);
  ASSERT_EQ(values->size(), 4u);
  EXPECT_EQ((*values)[3].Name, "Text");
  EXPECT_EQ((*values)[3].Value, TXRegistryValue::UInt32(5));
  // The key keeps the spelling of its first write, even though it was later written as "BRINDLE".
  EXPECT_EQ(store->SubKeys("software"), std::vector<std::string>{"Brindle"});
}

TEST_F(RegistryStoreTest, EnumeratesInNameOrderAndDeletesRecursively) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  for (const char* name : {"b", "C", "a", "Item10", "Item2"}) {
    // CreateKey makes every missing key along the path, down to Deeper.
    EXPECT_TRUE(store->CreateKey(std::string("Root\\") + name + "\\Deep\\Deeper"));
    EXPECT_TRUE(store->WriteValue("Root", name, TXRegistryValue::String(name)));
  }
  EXPECT_TRUE(store->WriteValue("Root\\b\\Deep", "v", TXRegistryValue::UInt32(1)));
  // Names sort ignoring case but character by character, so "C" falls between "b" and "Item10",
  // and "Item10" precedes "Item2".
  const std::vector<std::string> order{"a", "b", "C", "Item10", "Item2"};
  EXPECT_EQ(store->SubKeys("Root"), order);
  std::vector<std::string> valueNames;
  const auto values = store->Values("Root");
  ASSERT_TRUE(values);
  for (const auto& e : *values) valueNames.push_back(e.Name);
  EXPECT_EQ(valueNames, order);

  // The path is matched without case. Deleting it removes the subkeys and values below it.
  EXPECT_TRUE(store->DeleteKey("ROOT\\B"));
  EXPECT_FALSE(store->KeyExists("Root\\b\\Deep"));
  EXPECT_FALSE(store->ReadValue("Root\\b\\Deep", "v"));
  EXPECT_TRUE(store->KeyExists("Root\\a\\Deep\\Deeper"));
  // Deleting a key that is already gone still succeeds.
  EXPECT_TRUE(store->DeleteKey("Root\\b")) << "deleting what is gone succeeds";
  EXPECT_TRUE(store->DeleteValue("Root", "a"));
  EXPECT_FALSE(store->ReadValue("Root", "a"));
  // An empty path is the root, and deleting it is refused.
  EXPECT_FALSE(store->DeleteKey("")) << "the hive itself stays";
  // Enumerating a key that does not exist gives an empty optional, not an empty list.
  EXPECT_FALSE(store->SubKeys("Nowhere"));
  EXPECT_FALSE(store->Values("Nowhere"));
  // Nothing is left behind in the tables by the cascade.
  EXPECT_TRUE(store->DeleteKey("Root"));
  EXPECT_EQ(store->SubKeys(""), std::vector<std::string>{});
}

TEST_F(RegistryStoreTest, AChangeSetIsKeptWholeOrNotAtAll) {
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  // The body writes, deletes the key and then writes below it again. It returns false, so Transact
  // rolls all of it back and returns false too.
  EXPECT_FALSE(store->Transact([&] {
    EXPECT_TRUE(store->WriteValue("K", "a", TXRegistryValue::UInt32(1)));
    EXPECT_TRUE(store->DeleteKey("K"));
    EXPECT_TRUE(store->WriteValue("K\\Sub", "b", TXRegistryValue::UInt32(2)));
    return false;
  }));
  EXPECT_FALSE(store->KeyExists("K"));
  // A body that returns true is committed, and Transact passes that result on.
  EXPECT_TRUE(store->Transact([&] { return store->WriteValue("K", "a", TXRegistryValue::UInt32(1)); }));
  // Reopening sees what was committed.
  store.reset();
  // Create=false opens only an existing file, so success here shows the commit reached the file.
  store = OpenStore({.Create = false});
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->ReadValue("K", "a"), TXRegistryValue::UInt32(1));
}

TEST_F(RegistryStoreTest, HivesLiveInTheConfigFolder) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // The value is copied now, because the pointer getenv returned may be invalid once setenv
  // changes the variable.
  const std::string keep = saved != nullptr ? saved : "";
  setenv("XDG_CONFIG_HOME", Dir.Path().c_str(), 1);
  // Both hives resolve into the same subfolder of XDG_CONFIG_HOME.
  EXPECT_EQ(RegistryStorePath(TXRegistryHive::rhCurrentUser), Dir / "Brindle/registry.sqlite");
  EXPECT_EQ(fs::path(RegistryStorePath(TXRegistryHive::rhLocalMachine)).parent_path(), Dir.Path() / "Brindle");
  // A relative XDG_CONFIG_HOME is ignored and HOME/.config is used instead, the same as when it is
  // unset.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  if (!home.empty()) EXPECT_EQ(RegistryStorePath(TXRegistryHive::rhCurrentUser), home + "/.config/Brindle/registry.sqlite");
  unsetenv("XDG_CONFIG_HOME");
  if (!home.empty()) EXPECT_EQ(RegistryStorePath(TXRegistryHive::rhCurrentUser), home + "/.config/Brindle/registry.sqlite");
  // The variable is restored only if it was set; otherwise it stays unset, as it was before the
  // test.
  if (saved != nullptr) setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
}

TEST_F(RegistryStoreTest, OpeningWithoutCreateLeavesNoTrace) {
  EXPECT_EQ(TXRegistryStore::Open(Path, {.Create = false}, Result), nullptr);
  EXPECT_EQ(Result.Status, TXRegistryOpenStatus::osMissing);
  // Files is empty, so not even the subfolder was created.
  EXPECT_TRUE(Files().empty());
}

// A database SQLite cannot read is moved aside with its bytes intact and a fresh one starts.
TEST_F(RegistryStoreTest, AnUnreadableDatabaseIsKeptAside) {
  struct Case {
    const char* Name;
    std::function<void(const std::string&)> Spoil;
  };
  // The three cases are a file of 5000 'x' bytes, a valid header page followed by overwritten
  // pages, and a file cut down to six bytes.
  const Case cases[] = {
      {"not SQLite", [](const std::string& p) { WriteFileBytes(p, std::vector<uint8_t>(5000, 'x')); }},
      {"damaged pages",
       [](const std::string& p) {
         std::vector<uint8_t> bytes = ReadFileBytes(p);
         // Keep the header; scribble over the b-tree pages behind it.
         for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
         WriteFileBytes(p, bytes);
       }},
      {"truncated header", [](const std::string& p) { WriteFileBytes(p, {'S', 'Q', 'L', 'i', 't', 'e'}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Removing the folder gives each case a new database, so nothing is left over from the case
    // before.
    fs::remove_all(Dir.Path() / "Brindle");
    {
      auto store = OpenStore();
      ASSERT_NE(store, nullptr);
      // 200 keys with 40-byte strings make the file grow past its first 4096-byte page, which
      // gives the damaged-pages case something to overwrite.
      ASSERT_TRUE(store->Transact([&] {
        for (int i = 0; i < 200; ++i)
          if (!store->WriteValue("Software\\Key" + std::to_string(i), "v", TXRegistryValue::String(std::string(40, 'v'))))
            return false;
        return true;
      }));
    }
    // The store was closed when its scope ended, so the file is spoiled while no connection holds
    // it.
    c.Spoil(Path);
    const std::vector<uint8_t> spoiled = ReadFileBytes(Path);
    // The open fails with osCorrupt. The file is moved to KeptAs with exactly the spoiled bytes,
    // the original path is freed, and the next open creates a new, empty database.
    EXPECT_EQ(TXRegistryStore::Open(Path, {}, Result), nullptr);
    EXPECT_EQ(Result.Status, TXRegistryOpenStatus::osCorrupt) << Result.Error;
    ASSERT_FALSE(Result.KeptAs.empty());
    EXPECT_EQ(ReadFileBytes(Result.KeptAs), spoiled);
    EXPECT_FALSE(fs::exists(Path));
    auto fresh = OpenStore();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->KeyExists("Software"));
  }
}

TEST_F(RegistryStoreTest, SomeoneElsesDatabaseIsLeftAlone) {
  fs::create_directories(Dir.Path() / "Brindle");
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(Path.c_str(), &raw), SQLITE_OK);
    TXSqliteDb db(raw);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE photos(x); INSERT INTO photos VALUES(1)", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  const std::vector<uint8_t> before = ReadFileBytes(Path);
  // The file is valid SQLite but holds a table the store does not know. It is refused as osFailed,
  // not treated as corrupt, and its bytes are left unchanged.
  EXPECT_EQ(TXRegistryStore::Open(Path, {}, Result), nullptr);
  EXPECT_EQ(Result.Status, TXRegistryOpenStatus::osFailed);
  EXPECT_EQ(ReadFileBytes(Path), before);
}

TEST_F(RegistryStoreTest, ALockedDatabaseFailsWithoutHarm) {
  // A 100 ms busy timeout makes a blocked write fail quickly instead of waiting.
  auto store = OpenStore({.BusyTimeoutMs = 100});
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->WriteValue("K", "a", TXRegistryValue::UInt32(1)));
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(Path.c_str(), &raw), SQLITE_OK);
  TXSqliteDb other(raw);
  // Another program in the middle of a change: writes wait, then fail; reads go on.
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE; UPDATE vals SET data = 2", nullptr, nullptr, nullptr), SQLITE_OK);
  // While the other connection holds its IMMEDIATE lock, a write times out and sets LastError, but
  // a read still returns the committed 1.
  EXPECT_FALSE(store->WriteValue("K", "b", TXRegistryValue::UInt32(2)));
  EXPECT_FALSE(store->LastError().empty());
  EXPECT_EQ(store->ReadValue("K", "a"), TXRegistryValue::UInt32(1));
  ASSERT_EQ(sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  // The store is closed before the exclusive lock is taken, so the open below is tested from
  // scratch.
  store.reset();

  // A program that took the file for itself: opening fails, and a lock is not damage.
  ASSERT_EQ(sqlite3_exec(raw, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE vals SET data = 3",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(raw);
  // While the file is held exclusively, opening times out as osFailed. Nothing is moved aside and
  // the file stays where it is.
  EXPECT_EQ(TXRegistryStore::Open(Path, {.BusyTimeoutMs = 100}, Result), nullptr);
  EXPECT_EQ(Result.Status, TXRegistryOpenStatus::osFailed);
  EXPECT_TRUE(Result.KeptAs.empty());
  EXPECT_TRUE(fs::exists(Path));
  // Closing the other connection drops its uncommitted UPDATE, which is why the value is still 1.
  other.reset();
  store = OpenStore();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->ReadValue("K", "a"), TXRegistryValue::UInt32(1)) << "the other's open change was undone";
  EXPECT_FALSE(store->ReadValue("K", "b"));
}

// Runs `body` as a user without rights to the test folder (root writes anywhere); its
// exit status, or -1 when there is no such user to become.
int AsUnprivileged(const std::function<int()>& body) {
  // A process that is not root already lacks the rights, so the body runs in-process.
  if (::geteuid() != 0) return body();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group is dropped before the user, because after setuid the process could no longer
    // change its group. Exit code 100 is reserved for that failure, so body must not return 100.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that ends abnormally, or that could not drop its privileges, also gives -1.
  return WIFEXITED(status) && WEXITSTATUS(status) != 100 ? WEXITSTATUS(status) : -1;
}

TEST_F(RegistryStoreTest, AFolderThatCannotBeWrittenFails) {
  // /proc refuses new files even to root.
  EXPECT_EQ(TXRegistryStore::Open("/proc/brindle-test/registry.sqlite", {}, Result), nullptr);
  EXPECT_EQ(Result.Status, TXRegistryOpenStatus::osFailed);

  {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->WriteValue("K", "a", TXRegistryValue::UInt32(1)));
  }
  ::chmod(Path.c_str(), 0444);
  ::chmod((Dir / "Brindle").c_str(), 0555);
  const std::string other = Dir / "Other/registry.sqlite";
  // 0: refused as expected; anything else names the step that went wrong.
  const int status = AsUnprivileged([&] {
    TXRegistryOpenResult r;
    if (TXRegistryStore::Open(other, {}, r) != nullptr || r.Status != TXRegistryOpenStatus::osFailed) return 1;
    auto store = TXRegistryStore::Open(Path, {.BusyTimeoutMs = 100}, r);
    // A refusal caused by permissions must not be mistaken for corruption, which would move the
    // file aside.
    if (r.Status == TXRegistryOpenStatus::osCorrupt) return 2;
    // Either it cannot be opened at all, or it reads but refuses changes.
    if (store != nullptr && store->WriteValue("K", "b", TXRegistryValue::UInt32(2))) return 3;
    return 0;
  });
  ::chmod((Dir / "Brindle").c_str(), 0755);
  ::chmod(Path.c_str(), 0644);
  if (status == -1) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0);
  // The refused attempt must not have damaged the database: it still exists and still holds 1.
  EXPECT_TRUE(fs::exists(Path));
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->ReadValue("K", "a"), TXRegistryValue::UInt32(1));
}

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // argv points into args, so args must outlive the spawn.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // exec needs a null pointer to end argv.
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] must be a full path.
  EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  return pid;
}

// Two programs write at the same time, starting before the database exists; every value
// and every read-modify-write of the shared counter survives.
TEST_F(RegistryStoreTest, TwoWriterProcessesLoseNothing) {
  constexpr int kCount = 2000;
  // Each writer gets the database path, its own name and the number of values to write.
  const pid_t a = Spawn({REGISTRY_WRITER, Path, "A", std::to_string(kCount)});
  const pid_t b = Spawn({REGISTRY_WRITER, Path, "B", std::to_string(kCount)});
  for (pid_t pid : {a, b}) {
    int status = 0;
    // Both children are reaped before the store is opened for checking.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto store = OpenStore();
  ASSERT_NE(store, nullptr);
  // Each writer adds to the counter 2000 times, so 2 × 2000 = 4000 shows that no increment was
  // lost.
  EXPECT_EQ(store->ReadValue("Software\\Test", "Counter"), TXRegistryValue::UInt32(2 * kCount));
  for (const char* writer : {"A", "B"}) {
    const auto values = store->Values(std::string("Software\\Test\\") + writer);
    ASSERT_TRUE(values);
    // Each writer's own key must hold all 2000 of its values.
    EXPECT_EQ(values->size(), static_cast<size_t>(kCount));
  }
}

}  // namespace
