#include "platform/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>
#include <vector>

#include "platform/log.h"

namespace carrom {
namespace {

// Marks our files, so a foreign SQLite database is never taken for a store ("CaRm").
constexpr int32_t kApplicationId = 0x4361526d;
// Written to user_version in the same transaction that creates the table.
constexpr int kSchemaVersion = 1;

// The CHECK demands exactly one of the two value columns: an integer row gives 0 <> 1 and passes,
// while a row with both NULL gives 1 <> 1 and is refused. ReadRow relies on the same rule to tell
// the type of a value.
constexpr const char* kCreateSchema =
    "CREATE TABLE kv ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " int_value INTEGER,"
    " text_value TEXT,"
    " CHECK ((int_value IS NULL) <> (text_value IS NULL)))";

// The distinction decides what happens to the player's file: NotAStore makes Open rename it and
// start a new one, while Unusable leaves it where it is and tries to read it. A passing trouble
// such as a lock must therefore never be reported as NotAStore.
enum class OpenOutcome { Ok, NotAStore, Unusable };

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// On failure the result is null and *rc holds the SQLite code, so callers test *rc before they
// step the statement.
Stmt Prepare(sqlite3* db, const char* sql, int* rc) {
  sqlite3_stmt* s = nullptr;
  *rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  return Stmt(s);
}

// Extended codes carry the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
// 0xff is 11, which is SQLITE_CORRUPT.
bool IsDamage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Runs a statement that may return one integer row; damage and other failures kept apart.
OpenOutcome QueryInt(sqlite3* db, const char* sql, int64_t* out, std::string* why) {
  int rc = 0;
  Stmt s = Prepare(db, sql, &rc);
  if (rc == SQLITE_OK) {
    // Anything but a row, SQLITE_DONE included, falls through to the failure below, so a query
    // passed here must yield a row.
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) {
      *out = sqlite3_column_int64(s.get(), 0);
      return OpenOutcome::Ok;
    }
  }
  *why = sqlite3_errmsg(db);
  return IsDamage(rc) ? OpenOutcome::NotAStore : OpenOutcome::Unusable;
}

// Runs one or more statements separated by semicolons and stops at the first that fails. A BEGIN
// among them may then still be open, and the caller has to roll it back.
OpenOutcome Exec(sqlite3* db, const char* sql, std::string* why) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return OpenOutcome::Ok;
  *why = sqlite3_errmsg(db);
  return IsDamage(rc) ? OpenOutcome::NotAStore : OpenOutcome::Unusable;
}

std::filesystem::path WithSuffix(const std::filesystem::path& p, const std::string& suffix) {
  std::filesystem::path out = p;
  // Appends to the name itself, giving "store.db-wal"; operator/ would make a path inside a folder
  // called store.db.
  out += suffix;
  return out;
}

// The empty suffix stands for the database file itself and comes first, so that MoveAside gives up
// before it touches any journal if the main file cannot be renamed.
const char* const kSidecars[] = {"", "-journal", "-wal", "-shm"};

// Renames the file and its journals out of the way, as one database "<file>.corrupt-<n>".
bool MoveAside(const std::filesystem::path& file, std::filesystem::path* movedTo) {
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    std::string suffix = ".corrupt-" + std::to_string(n);
    // An earlier damaged file is never overwritten: with ".corrupt-1" present the next one becomes
    // ".corrupt-2". After 999 taken names the move fails.
    if (std::filesystem::exists(WithSuffix(file, suffix), ec)) continue;
    for (const char* side : kSidecars) {
      std::filesystem::path from = WithSuffix(file, side);
      if (!std::filesystem::exists(from, ec)) continue;
      // SQLite finds a journal by the database's name plus a suffix, so "store.db-wal" has to
      // become "store.db.corrupt-1-wal". Left under its old name it would be lost to Rescue and
      // would sit beside the new store.
      std::filesystem::rename(from, WithSuffix(file, suffix + side), ec);
      // Only the main file's failure counts; a journal that cannot be renamed is left behind and
      // the move still succeeds.
      if (ec && *side == '\0') return false;
    }
    *movedTo = WithSuffix(file, suffix);
    return true;
  }
  return false;
}

// A file name as an SQLite URI: the characters URIs give a meaning to are escaped.
std::string FileUri(const std::filesystem::path& file) {
  std::string out = "file:";
  for (const unsigned char c : file.string()) {
    // Bytes outside printable ASCII are escaped too, the space included: "my dir" becomes
    // "my%20dir". A bare '?' in a folder name would otherwise start the query part that callers
    // append.
    if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7f) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A value as the store keeps it, or nothing when the row is not one of ours.
template <class Value>
bool ReadRow(sqlite3_stmt* s, int first, std::string* key, Value* value) {
  // `first` is the column of the key: 0 in Open's load, 1 in Rescue, whose queries put the rowid
  // before it. The two value columns must follow in the order integer, text.
  if (sqlite3_column_type(s, first) != SQLITE_TEXT) return false;
  key->assign(reinterpret_cast<const char*>(sqlite3_column_text(s, first)), sqlite3_column_bytes(s, first));
  const int intType = sqlite3_column_type(s, first + 1), textType = sqlite3_column_type(s, first + 2);
  if (intType == SQLITE_INTEGER && textType == SQLITE_NULL) {
    const int64_t v = sqlite3_column_int64(s, first + 1);
    // SQLite integers have 64 bits. A value such as 3000000000 is rejected here, where a plain
    // cast would silently turn it into a different number.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    *value = static_cast<int32_t>(v);
    return true;
  }
  if (intType == SQLITE_NULL && textType == SQLITE_TEXT) {
    *value = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, first + 2)),
                         sqlite3_column_bytes(s, first + 2));
    return true;
  }
  return false;
}

// Every row of a damaged store that SQLite can still read: a scan from each end, then each
// row between the two points where the scans stopped, one lookup at a time.
template <class Map>
void Rescue(const std::filesystem::path& file, Map* out) {
  // Reading a file in WAL mode makes its log and index; those this read made go with it.
  std::error_code ec;
  std::vector<std::filesystem::path> made;
  for (const char* side : {"-wal", "-shm"})
    if (!std::filesystem::exists(WithSuffix(file, side), ec)) made.push_back(WithSuffix(file, side));
  struct Tidy {
    std::vector<std::filesystem::path>& files;
    ~Tidy() {
      std::error_code e;
      for (const auto& f : files) std::filesystem::remove(f, e);
    }
  } tidy{made};
  sqlite3* db = nullptr;
  const std::string uri = FileUri(file) + "?mode=ro";
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  using Value = typename Map::mapped_type;
  int rc = 0;
  int64_t first = 1, last = 0;
  auto scan = [&](const char* sql, int64_t* stoppedAt, bool forward) {
    Stmt s = Prepare(db, sql, &rc);
    if (rc != SQLITE_OK) return false;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
      const int64_t rowid = sqlite3_column_int64(s.get(), 0);
      *stoppedAt = forward ? rowid + 1 : rowid - 1;
      std::string key;
      Value v;
      if (ReadRow(s.get(), 1, &key, &v)) out->emplace(std::move(key), std::move(v));
    }
    return rc == SQLITE_DONE;
  };
  // A profile holds a few dozen keys with small row numbers; the bound keeps a lost end cheap.
  constexpr int64_t kSpan = 20000;
  if (!scan("SELECT rowid, key, int_value, text_value FROM kv ORDER BY rowid", &first, true)) {
    last = first + kSpan;
    Stmt max = Prepare(db, "SELECT max(rowid) FROM kv", &rc);
    if (rc == SQLITE_OK && sqlite3_step(max.get()) == SQLITE_ROW) last = sqlite3_column_int64(max.get(), 0);
    scan("SELECT rowid, key, int_value, text_value FROM kv ORDER BY rowid DESC", &last, false);
    if (last - first <= kSpan) {
      Stmt one = Prepare(db, "SELECT rowid, key, int_value, text_value FROM kv WHERE rowid = ?1", &rc);
      for (int64_t r = first; rc == SQLITE_OK && one && r <= last; ++r) {
        sqlite3_bind_int64(one.get(), 1, r);
        if (sqlite3_step(one.get()) == SQLITE_ROW) {
          std::string key;
          Value v;
          if (ReadRow(one.get(), 1, &key, &v)) out->emplace(std::move(key), std::move(v));
        }
        sqlite3_reset(one.get());
      }
    }
  }
  sqlite3_close(db);
}

// The rows of the economy, kept under a checksum written in the same commit: damage the file's
// own page checks cannot see (a flipped bit of a value, a byte of a key) shows as a mismatch.
constexpr const char* kCheckKey = "EconomyCheck";
constexpr const char* const kChecked[] = {"Coins", "DailyRewardNext", "Puck", "Striker", "UnlockedPucks",
                                          "UnlockedStrikers"};

bool IsChecked(std::string_view key) {
  for (const char* k : kChecked)
    if (key == k) return true;
  return false;
}

// FNV-1a over each checked key, whether it is there, and its value: any one changed byte changes it.
template <class Find>
int32_t EconomySum(Find find) {
  uint32_t h = 2166136261u;
  auto mix = [&h](const void* data, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(data)[i]) * 16777619u;
  };
  for (const char* k : kChecked) {
    mix(k, std::strlen(k) + 1);
    const auto* v = find(k);
    const unsigned char tag = !v ? 0 : std::holds_alternative<int32_t>(*v) ? 1 : 2;
    mix(&tag, 1);
    if (tag == 1) {
      const uint32_t i = static_cast<uint32_t>(std::get<int32_t>(*v));
      const unsigned char b[4] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8),
                                  static_cast<unsigned char>(i >> 16), static_cast<unsigned char>(i >> 24)};
      mix(b, 4);
    } else if (tag == 2) {
      const std::string& str = std::get<std::string>(*v);
      const uint32_t n = static_cast<uint32_t>(str.size());
      mix(&n, sizeof n);
      mix(str.data(), str.size());
    }
  }
  return static_cast<int32_t>(h);
}

template <class Map>
int32_t SumOf(const Map& m) {
  return EconomySum([&m](const char* k) -> const typename Map::mapped_type* {
    auto it = m.find(k);
    return it == m.end() ? nullptr : &it->second;
  });
}

// The check row holds and matches the rows, holds and does not, or is missing (an older build's file).
enum class Check { Matches, Mismatch, Missing };
template <class Map>
Check CheckOf(const Map& m) {
  auto it = m.find(kCheckKey);
  if (it == m.end()) return Check::Missing;
  const int32_t* v = std::get_if<int32_t>(&it->second);
  return v && *v == SumOf(m) ? Check::Matches : Check::Mismatch;
}

// Rows that fail their check, set right when exactly one single fault explains the mismatch: one
// flipped bit of a value or of the check, or a key with one wrong byte. False when none or more
// than one does; the rows are then left as they were read.
template <class Map>
bool SetRight(Map* rows) {
  std::vector<Map> fixes;
  auto tryFix = [&](Map m) {
    if (CheckOf(m) == Check::Matches) fixes.push_back(std::move(m));
  };
  for (auto& [key, value] : *rows) {
    if (key != kCheckKey && !IsChecked(key)) continue;
    if (const int32_t* i = std::get_if<int32_t>(&value)) {
      for (int b = 0; b < 32; ++b) {
        Map m = *rows;
        m[key] = static_cast<int32_t>(static_cast<uint32_t>(*i) ^ (1u << b));
        tryFix(std::move(m));
      }
    } else if (const std::string* str = std::get_if<std::string>(&value); str && str->size() <= 64) {
      for (size_t at = 0; at < str->size(); ++at)
        for (int b = 0; b < 8; ++b) {
          Map m = *rows;
          std::get<std::string>(m[key])[at] = static_cast<char>((*str)[at] ^ (1 << b));
          tryFix(std::move(m));
        }
    }
  }
  for (const char* want : kChecked) {
    if (rows->count(want)) continue;
    for (const auto& [key, value] : *rows) {
      if (key.size() != std::strlen(want) || IsChecked(key) || key == kCheckKey) continue;
      int diff = 0;
      for (size_t i = 0; i < key.size(); ++i) diff += key[i] != want[i];
      if (diff != 1) continue;
      Map m = *rows;
      m.erase(key);
      m.emplace(want, value);
      tryFix(std::move(m));
    }
  }
  if (fixes.size() != 1) return false;
  *rows = std::move(fixes.front());
  return true;
}

// Declared ahead of its definition beside ShimWrite, because Reason needs it first.
extern int g_writeErrno;

// What the player is told when a change cannot be stored.
std::string Reason(sqlite3* db, int rc) {
  const int primary = rc & 0xff;
  const int err = g_writeErrno ? g_writeErrno : sqlite3_system_errno(db);
  if (rc == SQLITE_READONLY_DBMOVED) return "the profile file was removed while the game was running";
  if (primary == SQLITE_FULL || err == ENOSPC || err == EFBIG || err == EDQUOT) return "the disk is full";
  if (primary == SQLITE_READONLY || err == EROFS || err == EACCES || err == EPERM) {
    const char* file = sqlite3_db_filename(db, "main");
    return file && *file && ::access(file, W_OK) != 0 && errno == EACCES ? "the profile file is read-only"
                                                                          : "the profile folder is read-only";
  }
  if (IsDamage(rc)) return "the profile file is damaged";
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return "the profile is in use by another running game";
  return std::string("the disk could not be written (") + sqlite3_errmsg(db) + ")";
}

// ---- A thin VFS over the system's, so that every sync of a store file can be observed.

std::function<void(int)>& SyncHook() {
  // Constructed on first use, so a hook can be set at any point of the program's start.
  static std::function<void(int)> hook;
  return hook;
}
// Counts for the whole process, across all files opened through this VFS, and is not reset when a
// store closes.
int g_syncs = 0;
sqlite3_vfs* g_real = nullptr;
constexpr const char* kVfsName = "carrom";

// SQLite allocates szOsFile bytes and treats them as an sqlite3_file, so `base` has to stay the
// first member. StoreVfs sizes the block for this struct plus the system's own file object.
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;  // the system's file, allocated right after this
};
sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

// These forwards pass the system's file and not ours, because the system's methods cast the
// pointer to their own, larger struct.
int ShimClose(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int ShimRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); }
int g_writeErrno = 0;  // of the last refused write, which SQLite's own errno may have lost
int ShimWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  const int rc = Real(f)->pMethods->xWrite(Real(f), b, n, o);
  // errno is read straight after the write, before another call can change it. WriteGroup clears
  // the saved value at the start of each group.
  if (rc != SQLITE_OK) g_writeErrno = errno;
  return rc;
}
int ShimTruncate(sqlite3_file* f, sqlite3_int64 n) { return Real(f)->pMethods->xTruncate(Real(f), n); }
int ShimSync(sqlite3_file* f, int flags) {
  ++g_syncs;
  // The hook runs before the real sync, so a process stopped inside it leaves data that was
  // written but not yet forced to the disk.
  if (SyncHook()) SyncHook()(g_syncs);
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int ShimFileSize(sqlite3_file* f, sqlite3_int64* n) { return Real(f)->pMethods->xFileSize(Real(f), n); }
int ShimLock(sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); }
int ShimUnlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
int ShimCheckReserved(sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); }
int ShimFileControl(sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); }
int ShimSectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int ShimDevice(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShimShmMap(sqlite3_file* f, int p, int s, int e, void volatile** m) { return Real(f)->pMethods->xShmMap(Real(f), p, s, e, m); }
int ShimShmLock(sqlite3_file* f, int o, int n, int fl) { return Real(f)->pMethods->xShmLock(Real(f), o, n, fl); }
void ShimShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShimShmUnmap(sqlite3_file* f, int d) { return Real(f)->pMethods->xShmUnmap(Real(f), d); }
int ShimFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), o, n, p); }
int ShimUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); }

// The leading 3 is the interface version. SQLite uses the shared-memory calls, which WAL mode
// needs, from version 2 on and the fetch calls from version 3 on.
const sqlite3_io_methods kShimMethods = {
    3, ShimClose, ShimRead, ShimWrite, ShimTruncate, ShimSync, ShimFileSize, ShimLock, ShimUnlock,
    ShimCheckReserved, ShimFileControl, ShimSectorSize, ShimDevice, ShimShmMap, ShimShmLock, ShimShmBarrier,
    ShimShmUnmap, ShimFetch, ShimUnfetch,
};

int ShimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  ShimFile* s = reinterpret_cast<ShimFile*>(f);
  // The system's file object lies directly behind the ShimFile in the same block, so it needs no
  // allocation or freeing of its own.
  s->real = reinterpret_cast<sqlite3_file*>(s + 1);
  const int rc = g_real->xOpen(g_real, name, s->real, flags, outFlags);
  // SQLite calls xClose only when pMethods is set.
  s->base.pMethods = s->real->pMethods ? &kShimMethods : nullptr;
  return rc;
}
// Each forward hands over g_real instead of the VFS it was called with, because the system's
// functions expect their own object.
int ShimDelete(sqlite3_vfs*, const char* n, int d) { return g_real->xDelete(g_real, n, d); }
int ShimAccess(sqlite3_vfs*, const char* n, int f, int* r) { return g_real->xAccess(g_real, n, f, r); }
int ShimFullPathname(sqlite3_vfs*, const char* n, int size, char* out) { return g_real->xFullPathname(g_real, n, size, out); }
void* ShimDlOpen(sqlite3_vfs*, const char* n) { return g_real->xDlOpen(g_real, n); }
void ShimDlError(sqlite3_vfs*, int n, char* m) { g_real->xDlError(g_real, n, m); }
void (*ShimDlSym(sqlite3_vfs*, void* h, const char* s))(void) { return g_real->xDlSym(g_real, h, s); }
void ShimDlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int ShimRandomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int ShimSleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int ShimCurrentTime(sqlite3_vfs*, double* t) { return g_real->xCurrentTime(g_real, t); }
int ShimGetLastError(sqlite3_vfs*, int n, char* m) { return g_real->xGetLastError(g_real, n, m); }
int ShimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return g_real->xCurrentTimeInt64(g_real, t); }

// The VFS every store opens with; null falls back to the system's.
const char* StoreVfs() {
  // The initializer runs once per process, so every store shares the one registration or the one
  // fallback.
  static const char* name = [] () -> const char* {
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    // xCurrentTimeInt64 exists from version 2 on, and ShimCurrentTimeInt64 calls it without a
    // test.
    if (!g_real || g_real->iVersion < 2) return nullptr;
    // Static because SQLite keeps the pointer after registration.
    static sqlite3_vfs shim{};
    shim.iVersion = 2;
    shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
    shim.mxPathname = g_real->mxPathname;
    shim.zName = kVfsName;
    shim.xOpen = ShimOpen;
    shim.xDelete = ShimDelete;
    shim.xAccess = ShimAccess;
    shim.xFullPathname = ShimFullPathname;
    shim.xDlOpen = ShimDlOpen;
    shim.xDlError = ShimDlError;
    shim.xDlSym = ShimDlSym;
    shim.xDlClose = ShimDlClose;
    shim.xRandomness = ShimRandomness;
    shim.xSleep = ShimSleep;
    shim.xCurrentTime = ShimCurrentTime;
    shim.xGetLastError = ShimGetLastError;
    shim.xCurrentTimeInt64 = ShimCurrentTimeInt64;
    // The 0 keeps the system's VFS as the default. Connections that name no VFS, like the one in
    // Rescue, bypass the shim and its sync count.
    return sqlite3_vfs_register(&shim, 0) == SQLITE_OK ? kVfsName : nullptr;
  }();
  return name;
}

}  // namespace

void Store::SetSyncHook(std::function<void(int)> hook) { SyncHook() = std::move(hook); }
int Store::SyncCount() { return g_syncs; }

// The statements every write reuses, prepared once in Open. The header only declares this type, so
// code that destroys a Store's members has to be in this file, where the type is complete.
struct Store::Statements {
  Stmt upsert;
  Stmt remove;
  Stmt removeAll;
};

// ---- Transactions

Store::Transaction::Transaction(Store& store, bool durable) : store_(store) {
  ++store_.depth_;
  // One durable member makes the whole group durable, and it stays so after that inner transaction
  // ends, since all of it is written by a single commit.
  store_.durable_ = store_.durable_ || durable;
}

Store::Transaction::~Transaction() {
  if (!open_) return;
  // Depth 1 means this is the outermost transaction, and dropping it discards the group. An inner
  // one cannot undo just its own writes, because all levels share pending_, so it marks the group
  // as doomed and the outermost commit will fail.
  if (store_.depth_ == 1) store_.DropGroup();
  else {
    store_.doomed_ = true;
    --store_.depth_;
  }
}

bool Store::Transaction::Commit() {
  if (!open_) return false;
  // Set before anything else so that the destructor does not drop the group or lower the depth a
  // second time.
  open_ = false;
  if (store_.depth_ > 1) {
    --store_.depth_;
    // False if some inner transaction of this group was dropped before, even though this one ended
    // properly.
    return !store_.doomed_;
  }
  const bool ok = store_.CommitGroup();
  // The group is discarded after a failure too: a change that could not be saved is not retried
  // with the next one.
  store_.DropGroup();
  return ok;
}

bool Store::Transaction::CommitOrOwe() {
  if (!open_ || store_.depth_ > 1) return Commit();
  open_ = false;
  const bool ok = store_.CommitGroup(true);
  store_.DropGroup();
  return ok;
}

bool Store::SaveOwed() {
  if (owed_.empty()) return true;
  Transaction t(*this, true);
  return t.Commit();
}

void Store::DropGroup() {
  depth_ = 0;
  durable_ = doomed_ = clearAll_ = false;
  pending_.clear();
}

bool Store::CommitGroup(bool oweOnFailure) {
  if (doomed_) {
    if (lastError_.empty()) lastError_ = "a part of the change could not be made";
    return false;
  }
  if (!clearAll_ && pending_.empty() && owed_.empty()) return true;
  if (db_ && !readOnly_ && !WriteBackIfRemoved()) {
    if (lastError_.empty()) lastError_ = unusable_;
    if (oweOnFailure) owed_ = pending_;
    return false;
  }
  // What is owed goes with this group, under the group's own changes.
  if (!clearAll_)
    for (const auto& [key, value] : owed_) pending_.try_emplace(key, value);
  bool checked = clearAll_;
  for (const auto& [key, value] : pending_) checked = checked || IsChecked(key);
  if (checked) {
    pending_.insert_or_assign(kCheckKey, Value(EconomySum([this](const char* k) -> const Value* {
      if (auto it = pending_.find(std::string_view(k)); it != pending_.end()) return it->second ? &*it->second : nullptr;
      if (clearAll_) return nullptr;
      auto c = cache_.find(std::string_view(k));
      return c == cache_.end() ? nullptr : &c->second;
    })));
  }
  auto refuse = [&](const std::string& why) {
    lastError_ = why;
    if (oweOnFailure) owed_ = pending_;
    return false;
  };
  if (!memoryOnly_ && (!db_ || readOnly_)) return refuse(unusable_);
  if (db_) {
    std::string why;
    if (!WriteGroup(&why)) {
      Log::Error("Store could not save the change: " + why);
      return refuse(why);
    }
  }
  owed_.clear();
  if (clearAll_) cache_.clear();
  for (auto& [key, value] : pending_) {
    if (value) cache_.insert_or_assign(key, std::move(*value));
    else if (auto it = cache_.find(key); it != cache_.end()) cache_.erase(it);
  }
  lastError_.clear();
  return true;
}

bool Store::WriteBackIfRemoved() {
  int moved = 0;
  std::error_code ec;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || !moved ||
      std::filesystem::exists(file_, ec))
    return true;  // in place, or replaced by another file, which is not written over
  Log::Warning("Store file " + file_.string() + " was removed while the game was running; writing it back");
  auto values = std::move(cache_);
  Close();
  // The removed file's journals would be read into the new one.
  for (const char* side : {"-wal", "-shm", "-journal"}) std::filesystem::remove(WithSuffix(file_, side), ec);
  Open(false);
  if (!Persistent()) {
    cache_ = std::move(values);
    lastError_ = "the profile file was removed while the game was running, and " + unusable_;
    return false;
  }
  // The whole profile goes into the group, under the group's own changes and what is owed.
  for (const auto& [key, value] : owed_) pending_.try_emplace(key, value);
  for (auto& [key, value] : values) pending_.try_emplace(key, std::move(value));
  clearAll_ = durable_ = true;
  return true;
}

bool Store::WriteGroup(std::string* why) {
  int moved = 0;
  // On Unix a deleted or renamed file stays writable through an open descriptor. Without this test
  // commits would succeed into a file that is no longer at its path.
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved) {
    *why = "the profile file was removed while the game was running";
    return false;
  }
  g_writeErrno = 0;
  const bool durable = durable_ || pending_.count("Coins") > 0;
  // 2 and 1 are SQLite's own numbers for FULL and NORMAL. In WAL mode NORMAL does not sync at each
  // commit, so a power cut may lose the latest changes but does not damage the file.
  const int want = durable ? 2 : 1;  // FULL: the commit is on the disk before it returns
  // Has to happen before BEGIN, since SQLite does not change this setting inside a transaction.
  // Remembering the last setting saves a statement per commit.
  if (synchronous_ != want) {
    sqlite3_exec(db_, durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    synchronous_ = want;
  }
  // IMMEDIATE takes the write lock at once, so a busy file shows up here, after the busy timeout,
  // and not halfway through the rows.
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  auto step = [&](sqlite3_stmt* s) {
    // rc holds the first failure; from then on each step does nothing, and COMMIT is skipped too.
    if (rc != SQLITE_OK) return;
    const int r = sqlite3_step(s);
    // The statements are shared by all rows and groups, so each is reset and its bindings cleared
    // before the next use, after a failure as well.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    rc = r == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db_);
  };
  if (clearAll_) step(stmts_->removeAll.get());
  for (const auto& [key, value] : pending_) {
    sqlite3_stmt* s = value ? stmts_->upsert.get() : stmts_->remove.get();
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (value) {
      if (const int32_t* i = std::get_if<int32_t>(&*value)) {
        sqlite3_bind_int64(s, 2, *i);
        sqlite3_bind_null(s, 3);
      } else {
        const std::string& str = std::get<std::string>(*value);
        sqlite3_bind_null(s, 2);
        sqlite3_bind_text(s, 3, str.data(), static_cast<int>(str.size()), SQLITE_TRANSIENT);
      }
    }
    step(s);
  }
  if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return true;
  *why = Reason(db_, rc == SQLITE_ERROR ? sqlite3_extended_errcode(db_) : rc);
  // Some errors, a full disk among them, can make SQLite roll back by itself; autocommit is then
  // on again and a second ROLLBACK would only fail. The reason is taken before this point because
  // another statement replaces the connection's last error.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

bool Store::Change(std::string_view key, Pending value) {
  if (depth_ > 0) {
    pending_.insert_or_assign(std::string(key), std::move(value));
    // Inside a transaction the result only says whether the group can still succeed; a disk error
    // shows at the outermost commit.
    return !doomed_;
  }
  // Writing what is already stored changes nothing on the disk.
  const Value* now = Find(key);
  // Deleting a missing key also counts as no change. Since no write is tried, such calls return
  // true even when the file cannot be written.
  if (value ? (now && *now == *value) : now == nullptr) return true;
  Transaction t(*this);
  pending_.insert_or_assign(std::string(key), std::move(value));
  return t.Commit();
}

const Store::Value* Store::Find(std::string_view key) const {
  if (depth_ > 0) {
    if (auto it = pending_.find(key); it != pending_.end()) return it->second ? &*it->second : nullptr;
    if (clearAll_) return nullptr;
  }
  if (auto it = owed_.find(key); it != owed_.end()) return it->second ? &*it->second : nullptr;
  auto it = cache_.find(key);
  return it == cache_.end() ? nullptr : &it->second;
}

int32_t Store::GetInt(std::string_view key) const {
  const Value* v = Find(key);
  const int32_t* i = v ? std::get_if<int32_t>(v) : nullptr;
  return i ? *i : 0;
}

std::string Store::GetString(std::string_view key) const {
  const Value* v = Find(key);
  const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
  return s ? *s : std::string();
}

void Store::RefuseChanges(const std::string& why) {
  if (memoryOnly_) return;
  readOnly_ = true;
  unusable_ = why;
}

bool Store::HasKey(std::string_view key) const { return Find(key) != nullptr; }
bool Store::HasInt(std::string_view key) const {
  const Value* v = Find(key);
  return v && std::holds_alternative<int32_t>(*v);
}
bool Store::SetInt(std::string_view key, int32_t value) { return Change(key, Value(value)); }
bool Store::SetString(std::string_view key, std::string_view value) { return Change(key, Value(std::string(value))); }
bool Store::DeleteKey(std::string_view key) { return Change(key, std::nullopt); }

bool Store::DeleteAll() {
  Transaction t(*this);
  // Earlier writes of the group are dropped because the wipe covers them; kept, they would be
  // written again after it. Inside an outer transaction the Commit below just closes this level.
  pending_.clear();
  clearAll_ = true;
  return t.Commit();
}

// ---- Opening

Store::Store() = default;

Store::Store(const std::filesystem::path& file) : file_(file), memoryOnly_(file.empty()) { Open(); }

Store::~Store() {
  // The last chance for owed changes: the disk may have room again.
  if (depth_ == 0) SaveOwed();
  Close();
}

Store::Store(Store&& o) noexcept { *this = std::move(o); }

Store& Store::operator=(Store&& o) noexcept {
  if (this != &o) {
    Close();
    file_ = std::move(o.file_);
    db_ = std::exchange(o.db_, nullptr);
    readOnly_ = o.readOnly_;
    memoryOnly_ = o.memoryOnly_;
    unusable_ = std::move(o.unusable_);
    stmts_ = std::move(o.stmts_);
    cache_ = std::move(o.cache_);
    depth_ = std::exchange(o.depth_, 0);
    durable_ = o.durable_;
    doomed_ = o.doomed_;
    clearAll_ = o.clearAll_;
    pending_ = std::move(o.pending_);
    owed_ = std::move(o.owed_);
    synchronous_ = o.synchronous_;
    lastError_ = std::move(o.lastError_);
    repair_ = std::move(o.repair_);
  }
  return *this;
}

std::filesystem::path Store::DefaultDirectory() {
  // XDG says a relative value is to be ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / "carrom";
  const char* home = std::getenv("HOME");
  // Without a usable HOME the data goes below the current directory.
  std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::current_path();
  return base / ".local" / "share" / "carrom";
}

std::filesystem::path Store::FileIn(const std::filesystem::path& dir) {
  return (dir.empty() ? DefaultDirectory() : dir) / "store.db";
}

void Store::Close() {
  // Statements first: sqlite3_close refuses a connection that still has prepared statements and
  // leaves it open.
  stmts_.reset();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void Store::Open(bool rescueKept) {
  if (file_.empty()) return;  // SQLite would make a hidden temporary file of ""
  std::error_code ec;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);

  // Opens the file, makes the schema in a fresh one and loads every row; all or nothing.
  auto attempt = [this](int flags, std::string* why, const char* query = nullptr) -> OpenOutcome {
    cache_.clear();
    const bool writing = flags & SQLITE_OPEN_READWRITE;
    const std::string name = query ? FileUri(file_) + query : file_.string();
    int rc = sqlite3_open_v2(name.c_str(), &db_, flags | (query ? SQLITE_OPEN_URI : 0), StoreVfs());
    if (rc != SQLITE_OK) {
      *why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      return OpenOutcome::Unusable;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);
    // A file the game may not write opens for reading only, without a word: say so at once.
    if (writing && sqlite3_db_readonly(db_, "main") == 1) {
      *why = "the profile file is read-only";
      return OpenOutcome::Unusable;
    }

    int64_t appId = 0, tables = 0;
    if (OpenOutcome o = QueryInt(db_, "PRAGMA application_id", &appId, why); o != OpenOutcome::Ok) return o;
    if (OpenOutcome o = QueryInt(db_, "SELECT count(*) FROM sqlite_schema", &tables, why); o != OpenOutcome::Ok)
      return o;
    if (appId == 0 && tables == 0) {
      if (!writing) return OpenOutcome::Ok;  // nothing to read
      std::string create = std::string("BEGIN IMMEDIATE;") + kCreateSchema +
                           ";PRAGMA application_id=" + std::to_string(kApplicationId) +
                           ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";COMMIT;";
      if (OpenOutcome o = Exec(db_, create.c_str(), why); o != OpenOutcome::Ok) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return o;
      }
    } else if (appId != kApplicationId) {
      *why = "not a store of this game";
      return OpenOutcome::NotAStore;
    }
    // Reads every page, so a truncated or damaged file shows here and not halfway through a game.
    {
      Stmt check = Prepare(db_, "PRAGMA quick_check", &rc);
      if (rc != SQLITE_OK) {
        *why = sqlite3_errmsg(db_);
        return IsDamage(rc) ? OpenOutcome::NotAStore : OpenOutcome::Unusable;
      }
      rc = sqlite3_step(check.get());
      if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(check.get(), 0);
        if (!text || std::string_view(reinterpret_cast<const char*>(text)) != "ok") {
          *why = text ? reinterpret_cast<const char*>(text) : "integrity check failed";
          return OpenOutcome::NotAStore;
        }
      } else {
        *why = sqlite3_errmsg(db_);
        return IsDamage(rc) ? OpenOutcome::NotAStore : OpenOutcome::Unusable;
      }
    }

    Stmt load = Prepare(db_, "SELECT key, int_value, text_value FROM kv", &rc);
    if (rc != SQLITE_OK) {
      *why = sqlite3_errmsg(db_);
      // Our mark but not our table: as foreign as any other file.
      return rc == SQLITE_BUSY || (rc & 0xff) == SQLITE_IOERR ? OpenOutcome::Unusable : OpenOutcome::NotAStore;
    }
    while ((rc = sqlite3_step(load.get())) == SQLITE_ROW) {
      std::string key;
      Value v;
      if (!ReadRow(load.get(), 0, &key, &v)) {
        *why = "a row that is not a value of this store";
        return OpenOutcome::NotAStore;
      }
      cache_[std::move(key)] = std::move(v);
    }
    if (rc != SQLITE_DONE) {
      *why = sqlite3_errmsg(db_);
      return IsDamage(rc) ? OpenOutcome::NotAStore : OpenOutcome::Unusable;
    }
    if (!writing) return OpenOutcome::Ok;  // shown as it is: nothing could be repaired anyway
    if (CheckOf(cache_) == Check::Mismatch) {
      *why = "the coins and items do not match their check";
      return OpenOutcome::NotAStore;
    }

    // A commit appends to the log and never rewrites the file in place; an old profile turns
    // into this mode on its first open, once it is known to be ours.
    if (writing) {
      Stmt mode = Prepare(db_, "PRAGMA journal_mode=WAL", &rc);
      if (rc == SQLITE_OK) rc = sqlite3_step(mode.get());
      const unsigned char* m = rc == SQLITE_ROW ? sqlite3_column_text(mode.get(), 0) : nullptr;
      if (!m || std::strcmp(reinterpret_cast<const char*>(m), "wal") != 0) {
        *why = rc == SQLITE_ROW ? "the profile folder is read-only" : sqlite3_errmsg(db_);
        return IsDamage(rc) ? OpenOutcome::NotAStore : OpenOutcome::Unusable;
      }
    }


    stmts_ = std::make_unique<Statements>();
    stmts_->upsert = Prepare(db_,
                             "INSERT INTO kv (key, int_value, text_value) VALUES (?1, ?2, ?3) "
                             "ON CONFLICT (key) DO UPDATE SET int_value = excluded.int_value, "
                             "text_value = excluded.text_value",
                             &rc);
    if (rc == SQLITE_OK) stmts_->remove = Prepare(db_, "DELETE FROM kv WHERE key = ?1", &rc);
    if (rc == SQLITE_OK) stmts_->removeAll = Prepare(db_, "DELETE FROM kv", &rc);
    if (rc != SQLITE_OK) {
      *why = sqlite3_errmsg(db_);
      return OpenOutcome::NotAStore;
    }
    return OpenOutcome::Ok;
  };

  const int rw = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  std::string why;
  // Rescued values are told as repaired only once they are stored; until then they are read
  // from memory and the next start tries the kept file again.
  std::map<std::string, Value, std::less<>> rescued;
  std::filesystem::path rescuedFrom;
  bool setRight = false, unverified = false;
  auto report = [&](std::string notStored) {
    const int values = static_cast<int>(rescued.size() - rescued.count(kCheckKey));
    repair_ = RepairReport{rescuedFrom, values, std::move(notStored), setRight, unverified};
  };
  auto checkRescued = [&] {
    if (CheckOf(rescued) != Check::Mismatch) return;
    setRight = SetRight(&rescued);
    unverified = !setRight;
  };
  auto adopt = [&]() {
    Transaction t(*this, true);
    for (const auto& [key, value] : rescued)
      if (key != kCheckKey) pending_.insert_or_assign(key, value);
    clearAll_ = true;  // into an empty store; the check is worked out over the rescued rows alone
    if (t.Commit()) {
      report({});
      return true;
    }
    why = lastError_;
    return false;
  };
  OpenOutcome outcome = attempt(rw, &why);
  if (outcome == OpenOutcome::NotAStore) {
    Close();
    if (MoveAside(file_, &rescuedFrom)) {
      Rescue(rescuedFrom, &rescued);
      checkRescued();
      Log::Warning("Store file " + file_.string() + " is not a readable store (" + why + "); moved it to " +
                   rescuedFrom.string() + ", rescued " + std::to_string(rescued.size()) + " values");
      why.clear();
      outcome = attempt(rw, &why);
      if (outcome == OpenOutcome::Ok && !adopt()) outcome = OpenOutcome::Unusable;
    } else {
      why = "could not move the damaged file aside";
      outcome = OpenOutcome::Unusable;
    }
  } else if (outcome == OpenOutcome::Ok && cache_.empty() && rescueKept) {
    // No profile here, but one kept aside earlier whose rescue could not be stored: again.
    std::error_code e;
    for (int n = 999; n >= 1 && rescued.empty(); --n) {
      const std::filesystem::path kept = WithSuffix(file_, ".corrupt-" + std::to_string(n));
      if (!std::filesystem::exists(kept, e)) continue;
      Rescue(kept, &rescued);
      rescuedFrom = kept;
    }
    checkRescued();
    if (!rescued.empty()) {
      Log::Warning("Store file " + file_.string() + " is empty; rescuing " + std::to_string(rescued.size()) +
                   " values again from " + rescuedFrom.string());
      if (!adopt()) outcome = OpenOutcome::Unusable;
    }
  }
  if (outcome == OpenOutcome::Ok && CheckOf(cache_) == Check::Missing) {
    // A file of a build without the check: it gets one now.
    bool any = false;
    for (const char* k : kChecked) any = any || cache_.count(k);
    if (any) {
      Transaction t(*this);
      pending_.insert_or_assign(kCheckKey, Value(SumOf(cache_)));
      t.Commit();
    }
  }
  if (outcome != OpenOutcome::Ok) {
    const int err = db_ ? sqlite3_system_errno(db_) : 0;
    Close();
    cache_.clear();
    // Keep what can still be read; refuse every change.
    std::string readWhy;
    // In a read-only folder the log's index cannot be made. A log with committed changes is
    // then read from a copy made with it elsewhere; a file alone can be read without an index.
    auto fromCopy = [&] {
      std::error_code e;
      const std::filesystem::path wal = WithSuffix(file_, "-wal");
      if (!std::filesystem::exists(wal, e) || std::filesystem::file_size(wal, e) == 0 || e) return false;
      std::string tmpl = (std::filesystem::temp_directory_path(e) / "carrom-read-XXXXXX").string();
      if (!::mkdtemp(tmpl.data())) return false;
      const std::filesystem::path copy = std::filesystem::path(tmpl) / "store.db", real = file_;
      bool ok = std::filesystem::copy_file(real, copy, e) && std::filesystem::copy_file(wal, WithSuffix(copy, "-wal"), e);
      if (ok) {
        file_ = copy;
        ok = attempt(SQLITE_OPEN_READONLY, &readWhy, "?mode=ro") == OpenOutcome::Ok;
        Close();
        file_ = real;
      }
      std::filesystem::remove_all(tmpl, e);
      if (!ok) cache_.clear();
      return ok;
    };
    for (const char* query : {"?mode=ro", "", "?mode=ro&immutable=1"}) {
      if (*query ? attempt(SQLITE_OPEN_READONLY, &readWhy, query) == OpenOutcome::Ok : fromCopy()) {
        readOnly_ = true;
        break;
      }
      Close();
      cache_.clear();
    }
    const std::filesystem::path folder = file_.has_parent_path() ? file_.parent_path() : ".";
    // The folder first: a file in a read-only folder cannot be written either way.
    const bool readOnlyFolder = ::access(folder.c_str(), W_OK) != 0;
    const bool fileReadOnly = !readOnlyFolder && why == "the profile file is read-only";
    const bool readOnlyElse = why.find("read-only") != std::string::npos || why.find("readonly") != std::string::npos;
    const bool diskFull = err == ENOSPC || err == EFBIG || err == EDQUOT || g_writeErrno == ENOSPC ||
                          g_writeErrno == EFBIG || g_writeErrno == EDQUOT || why.find("full") != std::string::npos;
    unusable_ = fileReadOnly                     ? why
                : readOnlyFolder || readOnlyElse ? "the profile folder is read-only"
                : diskFull       ? "the disk is full"
                                 : "the profile file cannot be written (" + why + ")";
    if (!rescued.empty() || !rescuedFrom.empty()) {
      // What the damaged file still held, shown but not stored.
      for (auto& [key, value] : rescued) cache_.insert_or_assign(key, value);
      report(why.empty() ? unusable_ : why);
      readOnly_ = true;
    }
    Log::Error("Store file " + file_.string() + " cannot be used (" + why + "); " +
               (readOnly_ ? "its values are read, and no change is saved" : "no change is saved"));
  }
}

// ---- The data folder's lock

std::unique_ptr<ProfileLock> ProfileLock::Acquire(const std::filesystem::path& dir, bool* busy, std::string* why) {
  *busy = false;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path file = dir / "lock";
  // The lock made by flock belongs to the open file, and a child process that inherited the
  // descriptor would keep it after the game has ended; O_CLOEXEC closes it in programs the game
  // starts.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *why = std::string("cannot open ") + file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  // Does not wait for the holder. A second Acquire on the same folder within one process is
  // refused too, because it opens the file anew.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may change errno.
    const int err = errno;
    ::close(fd);
    *busy = err == EWOULDBLOCK;
    *why = *busy ? "the profile in " + dir.string() + " is in use by another running game"
                 : std::string("cannot lock ") + file.string() + ": " + std::strerror(err);
    return nullptr;
  }
  // The constructor is private, so make_unique could not call it.
  return std::unique_ptr<ProfileLock>(new ProfileLock(fd));
}

// Closing the descriptor releases the lock. The file stays: if it were deleted, one process could
// hold the old file while another locks a new one of the same name.
ProfileLock::~ProfileLock() { ::close(fd_); }

}  // namespace carrom
