// The persistent key-value store: named 32-bit integers and strings in one SQLite table.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace carrom {

// a + b held to the 32-bit range: coin sums never wrap.
inline int32_t SaturatingAdd(int32_t a, int64_t b) {
  const int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  if (b > hi - lo) b = hi - lo;  // keeps a + b itself from overflowing
  if (b < lo - hi) b = lo - hi;
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(sum < lo ? lo : sum > hi ? hi : sum);
}

// A write outside a transaction is committed before the call returns. A write inside one is
// held until the outermost transaction commits, and then all of the group reaches the file or
// none of it. Reads come from what is committed, except that a transaction reads its own writes.
// A change that could not be stored is not kept: the call returns false, the value reads as
// before, and LastError() says why.
//
// The file is in WAL mode; a commit that changes "Coins" (or one marked durable) is synced to
// the disk before it returns.
//
// Opening never fails. A file that is not a store (garbage, a foreign database, a damaged
// one) is renamed to "<file>.corrupt-<n>" and a new store is made in its place with every row
// that could still be read from the old one; TakeRepairReport() tells it once. When the file
// cannot be written at all (no permission, read-only folder, unwritable path) the values that
// can be read are kept and every change is refused.
class Store {
 public:
  class Transaction {
   public:
    explicit Transaction(Store& store, bool durable = false);
    ~Transaction();  // drops what was not committed; an inner one dropped dooms the whole group
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // The outermost one writes; an inner one only closes its part and returns true.
    bool Commit();
    // Commit, but a group the disk refuses is kept rather than dropped: it reads as stored, goes
    // with every later commit, and reaches the file with the first one that succeeds. For
    // changes that already happened (a decided match), never for a choice that can be refused.
    bool CommitOrOwe();

   private:
    Store& store_;
    bool open_ = true;
  };

  struct RepairReport {
    std::filesystem::path keptAt;  // the damaged file, moved aside
    int rescued = 0;               // values read from it into the new store
    // Why the rescued values could not be stored; empty once they are. They are then read from
    // memory only, every change is refused, and the next open tries the kept file again.
    std::string notStored;
    // The coin and item rows failed their check: set right (one fault explained it), or kept
    // as they were read because nothing single did.
    bool setRight = false, unverified = false;
  };

  // In memory only: nothing touches the disk, every commit succeeds.
  Store();
  // The store in this file; its folder is created if missing.
  explicit Store(const std::filesystem::path& file);
  ~Store();
  Store(Store&&) noexcept;
  Store& operator=(Store&&) noexcept;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // $XDG_DATA_HOME/carrom, else ~/.local/share/carrom.
  static std::filesystem::path DefaultDirectory();
  // The store file inside a data folder (the game's --data DIR); an empty dir means DefaultDirectory().
  static std::filesystem::path FileIn(const std::filesystem::path& dir = {});

  int32_t GetInt(std::string_view key) const;        // 0 when missing or a string
  std::string GetString(std::string_view key) const;  // "" when missing or an integer
  bool HasKey(std::string_view key) const;
  bool HasInt(std::string_view key) const;  // present and an integer
  // Each returns false when the change was refused (outside a transaction) or the group is doomed.
  bool SetInt(std::string_view key, int32_t value);
  bool SetString(std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view key);
  bool DeleteAll();

  bool InTransaction() const { return depth_ > 0; }
  // True while changes kept by CommitOrOwe have not reached the file.
  bool HasOwed() const { return !owed_.empty(); }
  // Writes the owed changes now; true when nothing is owed any more.
  bool SaveOwed();
  // Why the last commit failed, for the player; empty after a success.
  const std::string& LastError() const { return lastError_; }
  // True when writes reach a file; false for the in-memory store and for an unwritable file.
  bool Persistent() const { return db_ != nullptr && !readOnly_; }
  const std::filesystem::path& File() const { return file_; }
  // Why every change is refused (an unwritable file); empty when changes can be stored.
  const std::string& WhyUnwritable() const { return unusable_; }
  // From now on every change is refused for this reason; the values stay readable.
  void RefuseChanges(const std::string& why);
  // Set once when the file was found damaged at open; empty afterwards.
  std::optional<RepairReport> TakeRepairReport() { return std::exchange(repair_, std::nullopt); }

  // Called before every sync of a store file to the disk, with the number of syncs so far in
  // this process (1 for the first). Lets tests stop the process at any durable point.
  static void SetSyncHook(std::function<void(int)> hook);
  static int SyncCount();

 private:
  using Value = std::variant<int32_t, std::string>;
  using Pending = std::optional<Value>;  // empty = delete
  struct Statements;

  // rescueKept: an empty store takes in a damaged file kept aside earlier.
  void Open(bool rescueKept = true);
  // A file removed while open is made again with every value in memory; false when it cannot be.
  bool WriteBackIfRemoved();
  void Close();
  bool Change(std::string_view key, Pending value);
  bool CommitGroup(bool oweOnFailure = false);
  bool WriteGroup(std::string* why);
  void DropGroup();
  const Value* Find(std::string_view key) const;

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  bool readOnly_ = false;      // opened only to read: every change is refused
  bool memoryOnly_ = true;     // the in-memory store by design
  std::string unusable_;       // why the file cannot be written
  std::unique_ptr<Statements> stmts_;
  std::map<std::string, Value, std::less<>> cache_;  // committed values
  // The open group: changes over the committed values.
  int depth_ = 0;
  bool durable_ = false, doomed_ = false, clearAll_ = false;
  std::map<std::string, Pending, std::less<>> pending_;
  // Refused by the disk but kept (CommitOrOwe): over the committed values, under an open group.
  std::map<std::string, Pending, std::less<>> owed_;
  int synchronous_ = -1;  // the connection's current setting
  std::string lastError_;
  std::optional<RepairReport> repair_;
};

// One running game per data folder: an exclusive lock on a file in it, held while this lives.
// The lock goes with the process, so a crash never leaves the folder locked.
class ProfileLock {
 public:
  // Null with a reason when another process holds the folder (*busy set) or the lock cannot be made.
  static std::unique_ptr<ProfileLock> Acquire(const std::filesystem::path& dir, bool* busy, std::string* why);
  ~ProfileLock();
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;

 private:
  explicit ProfileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace carrom
