#include "platform/store.h"

#include <sqlite3.h>

#include <cstdlib>
#include <limits>
#include <system_error>

#include "platform/log.h"

namespace carrom {
namespace {

// Marks our files, so a foreign SQLite database is never taken for a store ("CaRm").
constexpr int32_t kApplicationId = 0x4361526d;
constexpr int kSchemaVersion = 1;

constexpr const char* kCreateSchema =
    "CREATE TABLE kv ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " int_value INTEGER,"
    " text_value TEXT,"
    " CHECK ((int_value IS NULL) <> (text_value IS NULL)))";

enum class OpenOutcome { Ok, NotAStore, Unusable };

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

Stmt Prepare(sqlite3* db, const char* sql, int* rc) {
  sqlite3_stmt* s = nullptr;
  *rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  return Stmt(s);
}

bool IsDamage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Runs a statement that may return one integer row; damage and other failures kept apart.
OpenOutcome QueryInt(sqlite3* db, const char* sql, int64_t* out, std::string* why) {
  int rc = 0;
  Stmt s = Prepare(db, sql, &rc);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) {
      *out = sqlite3_column_int64(s.get(), 0);
      return OpenOutcome::Ok;
    }
  }
  *why = sqlite3_errmsg(db);
  return IsDamage(rc) ? OpenOutcome::NotAStore : OpenOutcome::Unusable;
}

OpenOutcome Exec(sqlite3* db, const char* sql, std::string* why) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return OpenOutcome::Ok;
  *why = sqlite3_errmsg(db);
  return IsDamage(rc) ? OpenOutcome::NotAStore : OpenOutcome::Unusable;
}

std::filesystem::path WithSuffix(const std::filesystem::path& p, const std::string& suffix) {
  std::filesystem::path out = p;
  out += suffix;
  return out;
}

const char* const kSidecars[] = {"", "-journal", "-wal", "-shm"};

// Renames the file (and any journal next to it, which belongs to the old contents) out of the way.
bool MoveAside(const std::filesystem::path& file, std::filesystem::path* movedTo) {
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    std::string suffix = ".corrupt-" + std::to_string(n);
    if (std::filesystem::exists(WithSuffix(file, suffix), ec)) continue;
    for (const char* side : kSidecars) {
      std::filesystem::path from = WithSuffix(file, side);
      if (!std::filesystem::exists(from, ec)) continue;
      std::filesystem::rename(from, WithSuffix(from, suffix), ec);
      if (ec && *side == '\0') return false;
    }
    *movedTo = WithSuffix(file, suffix);
    return true;
  }
  return false;
}

}  // namespace

struct Store::Statements {
  Stmt upsert;
  Stmt remove;
  Stmt removeAll;
};

Store::Store() = default;

Store::Store(const std::filesystem::path& file) : file_(file) { Open(); }

Store::~Store() { Close(); }

Store::Store(Store&& o) noexcept
    : file_(std::move(o.file_)), db_(o.db_), stmts_(std::move(o.stmts_)), cache_(std::move(o.cache_)) {
  o.db_ = nullptr;
}

Store& Store::operator=(Store&& o) noexcept {
  if (this != &o) {
    Close();
    file_ = std::move(o.file_);
    db_ = o.db_;
    stmts_ = std::move(o.stmts_);
    cache_ = std::move(o.cache_);
    o.db_ = nullptr;
  }
  return *this;
}

std::filesystem::path Store::DefaultDirectory() {
  // XDG says a relative value is to be ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / "carrom";
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::current_path();
  return base / ".local" / "share" / "carrom";
}

std::filesystem::path Store::FileIn(const std::filesystem::path& dir) {
  return (dir.empty() ? DefaultDirectory() : dir) / "store.db";
}

void Store::Close() {
  stmts_.reset();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void Store::Open() {
  if (file_.empty()) return;  // SQLite would make a hidden temporary file of ""
  std::error_code ec;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);

  // Opens the file, makes the schema in a fresh one and loads every row; all or nothing.
  auto attempt = [this](std::string* why) -> OpenOutcome {
    cache_.clear();
    int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      *why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      return OpenOutcome::Unusable;
    }
    sqlite3_extended_result_codes(db_, 1);
    // Two windows of the game may share one store; wait for the other's write rather than fail.
    sqlite3_busy_timeout(db_, 2000);

    int64_t appId = 0, tables = 0;
    if (OpenOutcome o = QueryInt(db_, "PRAGMA application_id", &appId, why); o != OpenOutcome::Ok) return o;
    if (OpenOutcome o = QueryInt(db_, "SELECT count(*) FROM sqlite_schema", &tables, why); o != OpenOutcome::Ok)
      return o;
    if (appId == 0 && tables == 0) {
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
      sqlite3_stmt* s = load.get();
      if (sqlite3_column_type(s, 0) != SQLITE_TEXT) {
        *why = "a key that is not text";
        return OpenOutcome::NotAStore;
      }
      std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0));
      int intType = sqlite3_column_type(s, 1), textType = sqlite3_column_type(s, 2);
      if (intType == SQLITE_INTEGER && textType == SQLITE_NULL) {
        int64_t v = sqlite3_column_int64(s, 1);
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
          *why = "an integer out of range";
          return OpenOutcome::NotAStore;
        }
        cache_[std::move(key)] = static_cast<int32_t>(v);
      } else if (intType == SQLITE_NULL && textType == SQLITE_TEXT) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
        cache_[std::move(key)] = std::string(text, sqlite3_column_bytes(s, 2));
      } else {
        *why = "a value of an unknown type";
        return OpenOutcome::NotAStore;
      }
    }
    if (rc != SQLITE_DONE) {
      *why = sqlite3_errmsg(db_);
      return IsDamage(rc) ? OpenOutcome::NotAStore : OpenOutcome::Unusable;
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

  std::string why;
  OpenOutcome outcome = attempt(&why);
  if (outcome == OpenOutcome::NotAStore) {
    Close();
    std::filesystem::path movedTo;
    if (MoveAside(file_, &movedTo)) {
      Log::Warning("Store file " + file_.string() + " is not a readable store (" + why + "); moved it to " +
                   movedTo.string() + " and started a new store");
      why.clear();
      outcome = attempt(&why);
    } else {
      why = "could not move the damaged file aside";
      outcome = OpenOutcome::Unusable;
    }
  }
  if (outcome != OpenOutcome::Ok) {
    Close();
    cache_.clear();
    Log::Error("Store file " + file_.string() + " cannot be used (" + why + "); values are kept for this run only");
  }
}

void Store::Write(std::string_view key, const Value* value) {
  if (!db_) return;
  sqlite3_stmt* s = nullptr;
  if (!value) {
    s = stmts_->remove.get();
  } else {
    s = stmts_->upsert.get();
    if (const int32_t* i = std::get_if<int32_t>(value)) {
      sqlite3_bind_int64(s, 2, *i);
      sqlite3_bind_null(s, 3);
    } else {
      const std::string& str = std::get<std::string>(*value);
      sqlite3_bind_null(s, 2);
      sqlite3_bind_text(s, 3, str.data(), static_cast<int>(str.size()), SQLITE_TRANSIENT);
    }
  }
  // An empty view may carry a null pointer, which SQLite would bind as NULL.
  sqlite3_bind_text(s, 1, key.data() ? key.data() : "", static_cast<int>(key.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  if (rc != SQLITE_DONE)
    Log::Error("Store could not save \"" + std::string(key) + "\": " + sqlite3_errmsg(db_));
}

int32_t Store::GetInt(std::string_view key) const {
  auto it = cache_.find(key);
  if (it == cache_.end()) return 0;
  const int32_t* v = std::get_if<int32_t>(&it->second);
  return v ? *v : 0;
}

std::string Store::GetString(std::string_view key) const {
  auto it = cache_.find(key);
  if (it == cache_.end()) return {};
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string();
}

void Store::SetInt(std::string_view key, int32_t value) {
  Value v = value;
  Write(key, &v);
  cache_.insert_or_assign(std::string(key), std::move(v));
}

void Store::SetString(std::string_view key, std::string_view value) {
  Value v = std::string(value);
  Write(key, &v);
  cache_.insert_or_assign(std::string(key), std::move(v));
}

bool Store::HasKey(std::string_view key) const { return cache_.find(key) != cache_.end(); }

void Store::DeleteKey(std::string_view key) {
  Write(key, nullptr);
  if (auto it = cache_.find(key); it != cache_.end()) cache_.erase(it);
}

void Store::DeleteAll() {
  if (db_) {
    sqlite3_stmt* s = stmts_->removeAll.get();
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) Log::Error(std::string("Store could not delete all keys: ") + sqlite3_errmsg(db_));
  }
  cache_.clear();
}

}  // namespace carrom
