// The persistent key-value store: named 32-bit integers and strings in one SQLite table.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace carrom {

// Every write is committed before the call returns; reads come from a cache filled at open.
// A key holds one type at a time: SetInt on a string key replaces it, and reading a key
// as the other type gives 0 or "" as if it were missing.
//
// Opening never fails. A file that is not a store (garbage, a foreign database, a damaged
// one) is renamed to "<file>.corrupt-<n>" with a warning and a fresh store is made in its
// place. When the file cannot be used at all (no permission, locked, unwritable folder)
// the store logs an error and keeps the values in memory only for this run.
class Store {
 public:
  // In memory only: nothing touches the disk.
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
  void SetInt(std::string_view key, int32_t value);
  void SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // True when writes reach a file; false for the in-memory store and after a fallback.
  bool Persistent() const { return db_ != nullptr; }
  const std::filesystem::path& File() const { return file_; }

 private:
  using Value = std::variant<int32_t, std::string>;
  struct Statements;

  void Open();
  void Close();
  void Write(std::string_view key, const Value* value);  // null value = delete

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statements> stmts_;
  std::map<std::string, Value, std::less<>> cache_;
};

}  // namespace carrom
