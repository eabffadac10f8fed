/*
 * Exercises Store, a key-value store kept in SQLite, together with ProfileLock and SaturatingAdd.
 * Most store tests write through one Store and read back through another on the same file, because
 * a second handle sees only what was committed. Damage is made behind the Store's back, with
 * WriteBytes or RawExec, while no Store has the file open; the next open must then repair it, keep
 * the damaged file under a numbered .corrupt name and hand over a RepairReport once. Other tests
 * provoke a killed process, a held lock and a full disk, and check that a refused or unfinished
 * change leaves the last committed values.
 */
#include "platform/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "platform/log.h"

namespace carrom {
namespace fs = std::filesystem;

namespace {

// Gives an empty string when the file cannot be opened, so a caller that cares about the
// difference has to check existence first.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Bypasses Store to plant or alter rows directly, and accepts several statements separated by
// semicolons. An ASSERT here returns from this helper only; the calling test carries on with its
// failure recorded.
void RawExec(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "carrom-store-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    file_ = dir_ / "store.db";
    Log::SetEcho(false);
  }
  void TearDown() override {
    Log::SetEcho(true);
    fs::remove_all(dir_);
  }
  // A store file with enough rows to span many pages.
  void MakeFilledStore() {
    // The Store is local, so the file is closed on return and callers can edit its bytes. The rows
    // hold 120 * 200 = 24000 bytes of text, more than five 4096-byte pages, and the letter follows
    // the index (key27 is all 'b'), so a misplaced value is noticed.
    Store s(file_);
    for (int i = 0; i < 120; ++i) s.SetString("key" + std::to_string(i), std::string(200, 'a' + i % 26));
    s.SetInt("Coins", 7000);
  }

  fs::path dir_;
  fs::path file_;
};

TEST_F(StoreTest, RoundTripAndMissingKeysInMemoryAndOnFile) {
  Store memory;
  Store onFile(file_);
  for (Store* s : {&memory, &onFile}) {
    EXPECT_EQ(s->GetInt("Coins"), 0);
    EXPECT_EQ(s->GetString("UserName"), "");
    EXPECT_FALSE(s->HasKey("Coins"));

    s->SetInt("Coins", 7000);
    s->SetInt("Min", INT32_MIN);
    s->SetInt("Max", INT32_MAX);
    s->SetString("UserName", "Player42");
    // An empty string is a stored value: GetString returns the same "" for a missing key, so
    // HasKey is what tells the two apart.
    s->SetString("Empty", "");
    EXPECT_EQ(s->GetInt("Coins"), 7000);
    EXPECT_EQ(s->GetInt("Min"), INT32_MIN);
    EXPECT_EQ(s->GetInt("Max"), INT32_MAX);
    EXPECT_EQ(s->GetString("UserName"), "Player42");
    EXPECT_TRUE(s->HasKey("Empty"));

    // Reading as the other type behaves as a missing key; writing replaces the type.
    EXPECT_EQ(s->GetString("Coins"), "");
    EXPECT_EQ(s->GetInt("UserName"), 0);
    s->SetString("Coins", "many");
    EXPECT_EQ(s->GetInt("Coins"), 0);
    EXPECT_EQ(s->GetString("Coins"), "many");

    s->DeleteKey("Coins");
    s->DeleteKey("NeverWritten");
    EXPECT_FALSE(s->HasKey("Coins"));
    EXPECT_TRUE(s->HasKey("UserName"));
    s->DeleteAll();
    EXPECT_FALSE(s->HasKey("UserName"));
    EXPECT_EQ(s->GetInt("Max"), 0);
  }
  EXPECT_FALSE(memory.Persistent());
  EXPECT_TRUE(onFile.Persistent());
  EXPECT_FALSE(Store(fs::path()).Persistent());
}

TEST_F(StoreTest, EveryWriteIsOnDiskBeforeTheCallReturns) {
  Store s(file_);
  s.SetInt("Coins", 7050);
  s.SetString("UserName", "Asha");
  s.SetInt("Win", 3);
  {
    // A second handle sees the writes while the first is still open.
    Store other(file_);
    EXPECT_EQ(other.GetInt("Coins"), 7050);
    EXPECT_EQ(other.GetString("UserName"), "Asha");
    EXPECT_EQ(other.GetInt("Win"), 3);
  }
  s.DeleteKey("Win");
  s.SetInt("Coins", -5);
  Store other(file_);
  EXPECT_FALSE(other.HasKey("Win"));
  EXPECT_EQ(other.GetInt("Coins"), -5);
  s.DeleteAll();
  Store third(file_);
  EXPECT_FALSE(third.HasKey("Coins"));
  EXPECT_FALSE(third.HasKey("UserName"));
}

TEST_F(StoreTest, KeysAndValuesWithQuotesAndSqlMetacharacters) {
  // Keys that would change the meaning of a statement if they were pasted into its text: quotes
  // that end a literal, the LIKE wildcards % and _, and a parameter name. The empty key is legal
  // too.
  const std::vector<std::string> keys = {
      "it's", "\"quoted\"", "a'); DROP TABLE kv; --", "%", "_", "", "key with spaces", "ключ", "a\nb", "?1",
  };
  {
    Store s(file_);
    s.SetInt("Coins", 1);
    for (size_t i = 0; i < keys.size(); ++i) {
      // Values run from 10 to 19, so each key has its own and none equals the 0 that GetInt gives
      // for a missing key.
      s.SetInt(keys[i], static_cast<int32_t>(i + 10));
      // The string needs a key of its own, since writing it under keys[i] would replace the
      // integer just stored there.
      s.SetString(keys[i] + "/s", "'; DELETE FROM kv; --" + keys[i]);
    }
  }
  Store s(file_);
  EXPECT_EQ(s.GetInt("Coins"), 1);
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(s.GetInt(keys[i]), static_cast<int32_t>(i + 10)) << keys[i];
    EXPECT_EQ(s.GetString(keys[i] + "/s"), "'; DELETE FROM kv; --" + keys[i]);
  }
  // A pattern character deletes only itself.
  s.DeleteKey("%");
  Store again(file_);
  EXPECT_FALSE(again.HasKey("%"));
  EXPECT_TRUE(again.HasKey("_"));
  EXPECT_EQ(again.GetInt("Coins"), 1);
}

TEST_F(StoreTest, ZeroLengthFileIsANewStore) {
  WriteBytes(file_, "");
  LogCapture log;
  {
    Store s(file_);
    EXPECT_TRUE(s.Persistent());
    s.SetInt("First", 1);
  }
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_FALSE(fs::exists(file_.string() + ".corrupt-1"));
  EXPECT_EQ(Store(file_).GetInt("First"), 1);
}

TEST_F(StoreTest, CreatesMissingDataFolder) {
  fs::path nested = dir_ / "a" / "b";
  { Store(Store::FileIn(nested)).SetString("UserName", "X"); }
  EXPECT_TRUE(fs::exists(nested / "store.db"));
  EXPECT_EQ(Store(Store::FileIn(nested)).GetString("UserName"), "X");
}

// Each case damages the file in its own way; every one ends in a working store holding what
// could still be read, with the damaged file kept aside as it was and the repair reported once.
TEST_F(StoreTest, DamagedFileIsKeptAsideAndItsReadableRowsRescued) {
  // The bounds on rescued rows are inclusive. Equal bounds demand an exact count; a range is used
  // where the number depends on which rows shared the damaged pages.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    int rescuedAtLeast, rescuedAtMost;
  };
  auto truncateTo = [](double fraction) {
    // The fraction is captured by value because the returned function runs long after truncateTo
    // has ended. With 0.005, a file of 40960 bytes would keep 204, less than its first page.
    return [fraction](const fs::path& f) {
      std::string bytes = ReadBytes(f);
      WriteBytes(f, bytes.substr(0, static_cast<size_t>(bytes.size() * fraction)));
    };
  };
  constexpr int kRows = 121;  // MakeFilledStore
  const std::vector<Case> cases = {
      {"garbage bytes", [](const fs::path& f) { WriteBytes(f, std::string("\x01garbage\xff not a database", 25) + std::string(5000, 'x')); }, 0, 0},
      {"text file", [](const fs::path& f) { WriteBytes(f, "{\"Coins\": 7000}\n"); }, 0, 0},
      {"foreign database", [](const fs::path& f) {
         // Removing the file first makes RawExec create a fresh database instead of adding a table
         // to the filled store.
         fs::remove(f);
         RawExec(f, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes VALUES (1, 'hi');");
       }, 0, 0},
      {"our mark but another table", [](const fs::path& f) {
         fs::remove(f);
         // The application_id is the one an older profile carries in AnOlderProfileStillOpens, so
         // the mark alone cannot decide: the columns of kv have to be checked as well.
         RawExec(f, "CREATE TABLE kv (k TEXT, v TEXT); PRAGMA application_id = 1130451565;");
       }, 0, 0},
      // Every other row is still good.
      {"a value of the wrong type", [](const fs::path& f) {
         // SQLite integers hold 64 bits, so this insert succeeds, but 99999999999 is beyond
         // INT32_MAX (2147483647). Just this row is dropped and the 121 others come back.
         RawExec(f, "INSERT INTO kv (key, int_value, text_value) VALUES ('big', 99999999999, NULL);");
       }, kRows, kRows},
      {"a page of rows scribbled over", [](const fs::path& f) {
         std::string bytes = ReadBytes(f);
         // Integer division picks the start of a page near the middle: 40960 bytes are 10 pages,
         // 10 / 2 = 5, so at = 20480. The first page, with the database header, stays intact.
         const size_t page = 4096, at = bytes.size() / page / 2 * page;
         for (size_t i = at; i < at + page && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5);
         WriteBytes(f, bytes);
       }, 1, kRows - 1},
      {"truncated to half", truncateTo(0.5), 0, kRows - 1},
      {"truncated inside the header", truncateTo(0.005), 0, 0},
      {"header scribbled over", [](const fs::path& f) {
         std::string bytes = ReadBytes(f);
         // The first 16 bytes, SQLite's signature, are left alone, so the file still announces
         // itself as a database while the rest of its 100-byte header is nonsense.
         for (size_t i = 16; i < 100; ++i) bytes[i] = '\x7f';
         WriteBytes(f, bytes);
       }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty folder for each case means the copy kept aside is numbered 1 every time.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    MakeFilledStore();
    c.damage(file_);
    // Taken before the Store opens, because opening moves this file away and puts a new one in its
    // place.
    const std::string damagedBytes = ReadBytes(file_);

    LogCapture log;
    {
      Store s(file_);
      EXPECT_TRUE(s.Persistent());
      std::optional<Store::RepairReport> report = s.TakeRepairReport();
      ASSERT_TRUE(report.has_value());
      EXPECT_FALSE(s.TakeRepairReport().has_value());  // told once
      EXPECT_EQ(report->keptAt, fs::path(file_.string() + ".corrupt-1"));
      EXPECT_GE(report->rescued, c.rescuedAtLeast);
      EXPECT_LE(report->rescued, c.rescuedAtMost);
      // Whatever was rescued is the value it had, never a stale or foreign one.
      int found = s.HasKey("Coins") ? 1 : 0;
      if (s.HasKey("Coins")) {
        EXPECT_EQ(s.GetInt("Coins"), 7000);
      }
      for (int i = 0; i < 120; ++i) {
        const std::string key = "key" + std::to_string(i);
        if (!s.HasKey(key)) continue;
        ++found;
        EXPECT_EQ(s.GetString(key), std::string(200, 'a' + i % 26)) << key;
      }
      // Ties the report to the contents: its count has to equal the number of known keys that can
      // be found in the store.
      EXPECT_EQ(found, report->rescued);
      EXPECT_FALSE(s.HasKey("big"));
      EXPECT_TRUE(s.SetInt("Coins", 7001));
    }
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
    EXPECT_TRUE(log.ContainsSubstring("corrupt-1"));

    const fs::path aside = file_.string() + ".corrupt-1";
    ASSERT_TRUE(fs::exists(aside));
    // Compared with == inside EXPECT_TRUE so that a mismatch does not print thousands of binary
    // bytes.
    EXPECT_TRUE(ReadBytes(aside) == damagedBytes) << "the damaged file was changed";
    EXPECT_FALSE(fs::exists(aside.string() + "-wal") || fs::exists(aside.string() + "-shm")) << "the rescue's journals";
    log.Clear();
    Store reopened(file_);
    EXPECT_EQ(reopened.GetInt("Coins"), 7001);
    EXPECT_FALSE(reopened.TakeRepairReport().has_value());
    EXPECT_TRUE(log.Lines().empty());
  }
}

TEST_F(StoreTest, RepeatedDamageKeepsEveryEarlierCopy) {
  LogCapture log;
  for (int round = 1; round <= 3; ++round) {
    // Overwrites the working store that the previous round left behind; that round's Store was
    // closed at the end of its loop body. Each repair must take the next free number instead of
    // replacing an earlier copy.
    WriteBytes(file_, "junk " + std::to_string(round) + std::string(600, '#'));
    Store s(file_);
    EXPECT_TRUE(s.Persistent());
  }
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(ReadBytes(file_.string() + ".corrupt-" + std::to_string(n)).substr(0, 6), "junk " + std::to_string(n));
  EXPECT_EQ(log.Lines().size(), 3u);
}

TEST_F(StoreTest, UnusablePathRefusesEveryChangeAndMovesNothing) {
  fs::create_directories(file_);  // a folder where the file should be
  LogCapture log;
  Store s(file_);
  EXPECT_FALSE(s.Persistent());
  EXPECT_FALSE(s.WhyUnwritable().empty());
  // A default-constructed Store is not persistent either, yet it accepts changes in memory. A
  // Store given a path it cannot use refuses them, so the player is not shown values that would be
  // lost.
  EXPECT_FALSE(s.SetInt("Coins", 12));
  EXPECT_EQ(s.GetInt("Coins"), 0);
  EXPECT_EQ(s.LastError(), s.WhyUnwritable());
  EXPECT_TRUE(fs::is_directory(file_));
  EXPECT_FALSE(fs::exists(file_.string() + ".corrupt-1"));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
}

// A process that dies in the middle of a transaction must leave the last committed values.
TEST_F(StoreTest, InterruptedWriteIsRolledBack) {
  MakeFilledStore();
  // No Store is open at this point, which matters because an SQLite connection must not be carried
  // across a fork.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file_.c_str(), &db) != SQLITE_OK) _exit(2);
    // A tiny cache makes SQLite write changed pages into the file before the commit.
    sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN;", nullptr, nullptr, nullptr);
    for (int i = 0; i < 120; ++i) {
      std::string sql = "UPDATE kv SET text_value = 'half-written' WHERE key = 'key" + std::to_string(i) + "'";
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "UPDATE kv SET int_value = 1 WHERE key = 'Coins'", nullptr, nullptr, nullptr);
    // _exit also skips destructors and exit handlers, so the child does not run the fixture's
    // TearDown and delete the folder the parent is about to inspect.
    _exit(0);  // no commit, no close
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // Closing the last connection normally removes the -wal file, so its presence shows that the
  // child left without cleaning up and that the next open has recovery to do.
  ASSERT_TRUE(fs::exists(file_.string() + "-wal"));

  LogCapture log;
  Store s(file_);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(s.GetInt("Coins"), 7000);
  for (int i = 0; i < 120; ++i) ASSERT_EQ(s.GetString("key" + std::to_string(i)), std::string(200, 'a' + i % 26));
}

// A group reaches the file whole or not at all; inside it reads see its own writes, outside
// (and in another handle) only what is committed.
TEST_F(StoreTest, TransactionsCommitWholeOrNotAtAll) {
  Store s(file_);
  s.SetInt("Coins", 7000);
  {
    Store::Transaction t(s);
    s.SetInt("Coins", 6000);
    s.SetInt("UnlockedStrikers", 3);
    s.DeleteKey("Coins2");
    EXPECT_EQ(s.GetInt("Coins"), 6000);
    EXPECT_EQ(Store(file_).GetInt("Coins"), 7000);  // not on the file yet
    {
      Store::Transaction inner(s);
      s.SetInt("Striker", 1);
      // Commit on an inner transaction succeeds without writing to the file; the second handle
      // still reads 0 for Striker until the outer one commits.
      EXPECT_TRUE(inner.Commit());  // joins the outer group
    }
    EXPECT_EQ(Store(file_).GetInt("Striker"), 0);
    EXPECT_TRUE(t.Commit());
  }
  Store other(file_);
  EXPECT_EQ(other.GetInt("Coins"), 6000);
  EXPECT_EQ(other.GetInt("UnlockedStrikers"), 3);
  EXPECT_EQ(other.GetInt("Striker"), 1);

  // Dropped without a commit: nothing of it is kept, in memory or on the file.
  {
    Store::Transaction t(s);
    s.SetInt("Coins", 1);
    s.DeleteAll();
  }
  EXPECT_EQ(s.GetInt("Coins"), 6000);
  EXPECT_EQ(Store(file_).GetInt("UnlockedStrikers"), 3);

  // An inner part dropped dooms the whole group.
  {
    Store::Transaction t(s);
    s.SetInt("Coins", 2);
    { Store::Transaction inner(s); s.SetInt("Win", 1); }
    // The inner transaction ended without Commit, so the outer Commit reports false and the write
    // of 2 to Coins is lost along with Win.
    EXPECT_FALSE(t.Commit());
  }
  EXPECT_EQ(s.GetInt("Coins"), 6000);
  EXPECT_FALSE(Store(file_).HasKey("Win"));
  EXPECT_FALSE(s.InTransaction());
}

// Only a commit that moves coins (or is marked durable) waits for the disk.
TEST_F(StoreTest, CoinCommitsAreSyncedToTheDisk) {
  Store s(file_);
  s.SetInt("GSCollider", 0);
  // The order of the cases matters: the last one writes the 50 that the second has already stored,
  // so nothing changes and no sync is due.
  struct Case { const char* name; std::function<void()> write; bool synced; } cases[] = {
      {"a plain key", [&] { s.SetInt("GSCollider", 1); }, false},
      {"the balance", [&] { s.SetInt("Coins", 50); }, true},
      {"a durable group", [&] { Store::Transaction t(s, true); s.SetInt("Again", 1); t.Commit(); }, true},
      {"a value already stored", [&] { s.SetInt("Coins", 50); }, false},
  };
  for (const Case& c : cases) {
    // SyncCount is shared by all stores in the process, so growth across one write is compared and
    // not an absolute number.
    const int before = Store::SyncCount();
    c.write();
    EXPECT_EQ(Store::SyncCount() > before, c.synced) << c.name;
  }
}

// A profile made before the store kept a log (rollback journal, same keys and types) opens.
TEST_F(StoreTest, AnOlderProfileStillOpens) {
  // The CHECK demands exactly one of the two value columns: ('Coins', 123, NULL) passes, while a
  // row with both or neither would fail. The file has no EconomyCheck row, and that must not count
  // as damage.
  RawExec(file_,
          "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, int_value INTEGER, text_value TEXT,"
          " CHECK ((int_value IS NULL) <> (text_value IS NULL)));"
          "PRAGMA application_id = 1130451565; PRAGMA user_version = 1;"
          "INSERT INTO kv VALUES ('Coins', 123, NULL), ('UserName', NULL, 'Asha'), ('First', 1, NULL);");
  LogCapture log;
  Store s(file_);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(s.GetInt("Coins"), 123);
  EXPECT_EQ(s.GetString("UserName"), "Asha");
  EXPECT_TRUE(s.SetInt("Coins", 124));
  EXPECT_EQ(Store(file_).GetInt("Coins"), 124);
}

// Something else holding the file's write lock (a game without the folder lock): the change is
// refused after the wait, told as the profile being in use, and nothing of it is kept.
TEST_F(StoreTest, AnotherWriterHoldingTheFileRefusesTheChange) {
  Store s(file_);
  ASSERT_TRUE(s.SetInt("Coins", 7000));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  LogCapture log;
  EXPECT_FALSE(s.SetInt("Coins", 6000));
  EXPECT_EQ(s.LastError(), "the profile is in use by another running game");
  // Read while the other connection still holds its lock: the refused 6000 must not linger in this
  // Store.
  EXPECT_EQ(s.GetInt("Coins"), 7000);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(s.SetInt("Coins", 6000));
  EXPECT_EQ(Store(file_).GetInt("Coins"), 6000);
}

// A full disk refuses the change; once there is room again the next change is stored.
TEST_F(StoreTest, AFullDiskRefusesUntilThereIsRoomAgain) {
  Store s(file_);
  ASSERT_TRUE(s.SetInt("Coins", 7000));
  // The log's present size becomes the limit on file size, so any write that has to extend it
  // fails as it would on a full disk.
  const auto wal = fs::file_size(file_.string() + "-wal");
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write return an error that SQLite can report.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit full = old;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be restored without
  // privileges.
  full.rlim_cur = wal;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  LogCapture log;
  const bool stored = s.SetString("Filler", std::string(20000, 'f'));
  // Saved at once, and the limit is lifted before the first check, because it applies to every
  // file the process writes.
  const std::string why = s.LastError();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(stored);
  EXPECT_EQ(why, "the disk is full");
  EXPECT_FALSE(s.HasKey("Filler"));
  EXPECT_TRUE(s.SetInt("Coins", 6000));
  Store reopened(file_);
  EXPECT_EQ(reopened.GetInt("Coins"), 6000);
  EXPECT_FALSE(reopened.HasKey("Filler"));
}

TEST(SaturatingAdd, HoldsTo32Bits) {
  // 2147483640 + 50 is 2147483690, past INT32_MAX, so it is clamped. The rows pairing INT32_MAX
  // with INT64_MAX and INT32_MIN with INT64_MIN overflow 64 bits too, so a plain 64-bit sum
  // clamped afterwards would not do.
  struct Case { int32_t a; int64_t b; int32_t sum; } cases[] = {
      {2147483640, 50, INT32_MAX},
      {INT32_MAX, 1, INT32_MAX},
      {INT32_MAX, INT64_MAX, INT32_MAX},
      {100, -5000, -4900},
      {INT32_MIN, -1, INT32_MIN},
      {INT32_MIN, INT64_MIN, INT32_MIN},
      {INT32_MAX, INT64_MIN, INT32_MIN},
      {7000, -7000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

TEST_F(StoreTest, OneProfileLockPerFolderUntilItsHolderEnds) {
  // Starts as true so that the check after the first Acquire proves success writes false to it.
  bool busy = true;
  std::string why;
  auto first = ProfileLock::Acquire(dir_, &busy, &why);
  ASSERT_TRUE(first) << why;
  EXPECT_FALSE(busy);
  // The refusal holds even within one process: the lock belongs to the object in first, and
  // resetting that object frees the folder.
  EXPECT_FALSE(ProfileLock::Acquire(dir_, &busy, &why));
  EXPECT_TRUE(busy);
  EXPECT_NE(why.find("in use"), std::string::npos);
  EXPECT_TRUE(ProfileLock::Acquire(dir_ / "elsewhere", &busy, &why));
  first.reset();
  EXPECT_TRUE(ProfileLock::Acquire(dir_, &busy, &why));
}

TEST(StoreDirectory, FollowsXdgDataHome) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  // Copied because setenv may invalidate what getenv returned. The old pointers serve afterwards
  // only to tell whether a variable was set.
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

  setenv("XDG_DATA_HOME", "/data/home", 1);
  setenv("HOME", "/home/p", 1);
  EXPECT_EQ(Store::DefaultDirectory(), fs::path("/data/home/carrom"));
  EXPECT_EQ(Store::FileIn(), fs::path("/data/home/carrom/store.db"));
  EXPECT_EQ(Store::FileIn("/games/x"), fs::path("/games/x/store.db"));
  setenv("XDG_DATA_HOME", "relative/dir", 1);  // ignored, as XDG asks
  EXPECT_EQ(Store::DefaultDirectory(), fs::path("/home/p/.local/share/carrom"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(Store::DefaultDirectory(), fs::path("/home/p/.local/share/carrom"));

  if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}


// Damage SQLite's own checks cannot see: the coin and item rows fail their check, go down the
// repair path, and are set right when one fault explains the mismatch.
TEST_F(StoreTest, EconomyRowsThatFailTheirCheckAreRepaired) {
  struct Case {
    const char* name;
    const char* sql;  // empty: no damage
    bool repaired, setRight;
    int32_t coins;  // after the open; 0 when the row is gone
  };
  // Most faults are a single change: 20934 is 4550 + 16384, one flipped bit, and 7 is 3 with one
  // more bit. (v | 8) - (v & 8) toggles bit 3, turning 5 into 13 and 13 into 5. Such a fault can
  // be undone. With two wrong values the balance stays as found, and a missing balance is not
  // invented.
  const Case cases[] = {
      {"undamaged", "", false, false, 4550},
      {"an older build's file", "DELETE FROM kv WHERE key = 'EconomyCheck'", false, false, 4550},
      {"a bit of the balance", "UPDATE kv SET int_value = 20934 WHERE key = 'Coins'", true, true, 4550},
      {"a byte of the balance's key", "UPDATE kv SET key = 'Coims' WHERE key = 'Coins'", true, true, 4550},
      {"a bit of the unlock bits", "UPDATE kv SET int_value = 7 WHERE key = 'UnlockedStrikers'", true, true, 4550},
      {"a bit of the reward time", "UPDATE kv SET text_value = '1800000000001' WHERE key = 'DailyRewardNext'", true,
       true, 4550},
      {"a bit of the check", "UPDATE kv SET int_value = (int_value | 8) - (int_value & 8) WHERE key = 'EconomyCheck'", true, true, 4550},
      {"two values", "UPDATE kv SET int_value = 20934 WHERE key = 'Coins'; UPDATE kv SET int_value = 1 WHERE key = 'Puck'",
       true, false, 20934},
      {"the balance's row gone", "DELETE FROM kv WHERE key = 'Coins'", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    {
      Store s(file_);
      s.SetInt("Coins", 4550);
      s.SetInt("UnlockedStrikers", 3);
      s.SetInt("Striker", 1);
      s.SetInt("Puck", 0);
      s.SetString("DailyRewardNext", "1800000000000");
      s.SetString("UserName", "Asha");
    }
    if (*c.sql) RawExec(file_, c.sql);
    {
      Store s(file_);
      std::optional<Store::RepairReport> r = s.TakeRepairReport();
      ASSERT_EQ(r.has_value(), c.repaired);
      if (r) {
        EXPECT_EQ(r->setRight, c.setRight);
        EXPECT_EQ(r->unverified, !c.setRight);
        EXPECT_TRUE(fs::exists(r->keptAt));
      }
      EXPECT_EQ(s.GetInt("Coins"), c.coins);
      EXPECT_EQ(s.HasKey("Coins"), c.coins != 0);
      EXPECT_FALSE(s.HasKey("Coims"));
      EXPECT_EQ(s.GetString("UserName"), "Asha");
      // With two faults the values stay as they were found, Puck at 1 for instance, so the
      // originals are expected only where nothing was damaged or the repair set things right.
      if (c.setRight || !c.repaired) {
        EXPECT_EQ(s.GetInt("UnlockedStrikers"), 3);
        EXPECT_EQ(s.GetString("DailyRewardNext"), "1800000000000");
        EXPECT_EQ(s.GetInt("Puck"), 0);
      }
    }
    Store again(file_);
    EXPECT_FALSE(again.TakeRepairReport().has_value()) << "the repair holds its own check";
    // Holds for the older file too, whose check row was deleted: opening it once, without any
    // write from the test, is enough to put the row back.
    EXPECT_TRUE(again.HasKey("EconomyCheck"));
  }
}

}  // namespace
}  // namespace carrom
