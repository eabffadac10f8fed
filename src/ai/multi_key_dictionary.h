// A dictionary of dictionaries: [key1] gives the inner one, made empty on first read.
#pragma once
#include <cstddef>
#include <map>

namespace carrom {

template <class T1, class T2, class T3>
class MultiKeyDictionary {
 public:
  using Inner = std::map<T2, T3>;

  // The inner dictionary for `key1`, created and kept when missing.
  Inner& operator[](const T1& key1) { return outer_[key1]; }

  bool ContainsKey(const T1& key1) const { return outer_.find(key1) != outer_.end(); }
  // True only when there is an inner dictionary for `key1` and it holds `key2`.
  bool ContainsKey(const T1& key1, const T2& key2) const {
    auto it = outer_.find(key1);
    return it != outer_.end() && it->second.find(key2) != it->second.end();
  }
  bool Remove(const T1& key1) { return outer_.erase(key1) > 0; }
  void Clear() { outer_.clear(); }
  std::size_t Count() const { return outer_.size(); }

  auto begin() { return outer_.begin(); }
  auto end() { return outer_.end(); }
  auto begin() const { return outer_.begin(); }
  auto end() const { return outer_.end(); }

 private:
  std::map<T1, Inner> outer_;
};

}  // namespace carrom
