// Values that travel through the room service: properties, remote-call arguments, streams.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/math.h"

namespace carrom {

// A player inside a value travels as its actor number; NetClient::Player() gives the record.
struct NetActor {
  int32_t actor = 0;
  bool operator==(const NetActor&) const = default;
};

class NetValue;
using NetArray = std::vector<NetValue>;

// One value: nothing (removes a property key), 32-bit integer, boolean, 64-bit real,
// 32-bit real, 2D and 3D vectors, string, array of values, player.
class NetValue {
 public:
  using Storage = std::variant<std::monostate, int32_t, bool, double, float, Vec2, Vec3, std::string,
                               NetArray, NetActor>;
  NetValue() = default;
  NetValue(int32_t v) : v_(v) {}
  NetValue(bool v) : v_(v) {}
  NetValue(double v) : v_(v) {}
  NetValue(float v) : v_(v) {}
  NetValue(Vec2 v) : v_(v) {}
  NetValue(Vec3 v) : v_(v) {}
  NetValue(std::string v) : v_(std::move(v)) {}
  NetValue(const char* v) : v_(std::string(v)) {}
  NetValue(NetArray v) : v_(std::move(v)) {}
  NetValue(NetActor v) : v_(v) {}

  bool IsNil() const { return v_.index() == 0; }
  template <class T> bool Is() const { return std::holds_alternative<T>(v_); }
  // nullptr when the value holds another type.
  template <class T> const T* Get() const { return std::get_if<T>(&v_); }
  // The value, or `fallback` when it holds another type.
  template <class T> T Or(T fallback) const { const T* p = Get<T>(); return p ? *p : fallback; }
  const Storage& Raw() const { return v_; }
  bool operator==(const NetValue& o) const { return v_ == o.v_; }

 private:
  Storage v_;
};

// A property table; in an update a nil value removes the key.
using NetProps = std::map<std::string, NetValue>;

// A readable text of a value, for logs and test messages.
std::string ToString(const NetValue& v);

}  // namespace carrom
