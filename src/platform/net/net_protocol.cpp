/*
 * Turns NetMessage records into msgpack arrays and back, with the message type as the first
 * element and the other fields by position. EncodeMessage goes through the Pack helpers, while
 * DecodeMessage first scans the raw bytes for size and nesting, then unpacks them and lets Decode
 * read the fields through type-checked readers. The two switches mirror each other, so a field
 * added, moved or retyped in one must change in the other. Readers report bad input by throwing
 * Malformed, which DecodeMessage turns into a false result with a reason. StreamEventFromStream
 * relies on the exact bytes that the encoder writes for a Stream.
 */
#include "platform/net/net_protocol.h"

#include <cstring>
#include <msgpack.hpp>
#include <sstream>

namespace carrom {

namespace {

// These numbers go on the wire as the extension type, so both ends must agree on them. The payload
// behind each is a raw memory copy in the host's byte order, unlike the big-endian numbers msgpack
// itself writes.
enum ExtType : int8_t { kExtVec2 = 1, kExtVec3 = 2, kExtActor = 3 };

// msgpack-c packs a whole-numbered real as an integer; a real must stay a real of its width.
struct Packer : msgpack::packer<msgpack::sbuffer> {
  // The base packer and buf refer to the same buffer, so the raw writes below and ordinary pack
  // calls land in it in call order. The buffer must outlive the packer.
  explicit Packer(msgpack::sbuffer& b) : msgpack::packer<msgpack::sbuffer>(b), buf(b) {}
  // Writes the msgpack float32 tag and then the bits with the highest byte first. For 1.0f the
  // bits are 0x3f800000 and the output is ca 3f 80 00 00.
  void Real32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    char out[5] = {char(0xca), char(bits >> 24), char(bits >> 16), char(bits >> 8), char(bits)};
    buf.write(out, 5);
  }
  // The same for a float64, with tag cb. Value later tells the two widths apart by tag, so a
  // double comes back as a double and a float as a float.
  void Real64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    char out[9] = {char(0xcb)};
    // The shift runs from 56 for the first byte down to 0 for the eighth, which gives big-endian
    // order on any host.
    for (int i = 0; i < 8; ++i) out[1 + i] = char(bits >> (56 - 8 * i));
    buf.write(out, 9);
  }
  msgpack::sbuffer& buf;
};

// n must be at most 3, because buf holds 12 bytes. Two floats make an 8-byte body and three a
// 12-byte one, the exact sizes Value insists on for these types.
void PackFloats(Packer& p, int8_t type, const float* f, int n) {
  char buf[12];
  std::memcpy(buf, f, sizeof(float) * n);
  p.pack_ext(sizeof(float) * n, type);
  p.pack_ext_body(buf, sizeof(float) * n);
}

// Picks the encoding from the type the variant holds and must write exactly one msgpack value for
// it, since the array and map headers around it have already promised a count. A type added to
// NetValue::Storage without a branch here would write nothing and shift whatever follows. Nesting
// depth is not checked on this side; Value refuses arrays deeper than kNetMaxValueDepth.
void PackValue(Packer& p, const NetValue& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) p.pack_nil();
        else if constexpr (std::is_same_v<T, int32_t>) p.pack_int32(x);
        else if constexpr (std::is_same_v<T, bool>) { if (x) p.pack_true(); else p.pack_false(); }
        else if constexpr (std::is_same_v<T, double>) p.Real64(x);
        else if constexpr (std::is_same_v<T, float>) p.Real32(x);
        else if constexpr (std::is_same_v<T, Vec2>) { float f[2] = {x.x, x.y}; PackFloats(p, kExtVec2, f, 2); }
        else if constexpr (std::is_same_v<T, Vec3>) { float f[3] = {x.x, x.y, x.z}; PackFloats(p, kExtVec3, f, 3); }
        else if constexpr (std::is_same_v<T, std::string>) p.pack(x);
        else if constexpr (std::is_same_v<T, NetArray>) {
          // The count goes first and the elements follow by recursion, so an empty array is just
          // its header.
          p.pack_array(static_cast<uint32_t>(x.size()));
          for (const NetValue& e : x) PackValue(p, e);
        } else if constexpr (std::is_same_v<T, NetActor>) {
          // An actor travels as an extension rather than a plain integer, so the receiver gets a
          // NetActor back and not an int32_t.
          char buf[4];
          std::memcpy(buf, &x.actor, 4);
          p.pack_ext(4, kExtActor);
          p.pack_ext_body(buf, 4);
        }
      },
      v.Raw());
}

// Nil values are written like any other, because in an update they are what removes a key. The map
// iterates in key order, so the order in which keys were inserted does not affect the bytes.
void PackProps(Packer& p, const NetProps& props) {
  p.pack_map(static_cast<uint32_t>(props.size()));
  for (const auto& [k, v] : props) {
    p.pack(k);
    PackValue(p, v);
  }
}

// Wraps a copy of the array in a NetValue so that a top-level array takes the same path as a
// nested one.
void PackArray(Packer& p, const NetArray& a) { PackValue(p, NetValue(a)); }

// Seven values by position, with no names on the wire. Options reads them by the same indexes and
// refuses any other count.
void PackOptions(Packer& p, const NetRoomOptions& o) {
  p.pack_array(7);
  p.pack_int32(o.max_players);
  p.pack(o.is_open);
  p.pack(o.is_visible);
  p.pack_int32(o.player_ttl_ms);
  p.pack_int32(o.empty_room_ttl_ms);
  PackProps(p, o.properties);
  p.pack(o.lobby_properties);
}

void PackVec3(Packer& p, Vec3 v) { PackValue(p, NetValue(v)); }

// Nine values in the order Inst reads them. The two vectors go out as 12-byte extensions, not as
// nested arrays.
void PackInst(Packer& p, const NetInstantiation& i) {
  p.pack_array(9);
  p.pack(i.template_name);
  PackVec3(p, i.position);
  PackVec3(p, i.rotation);
  p.pack_int32(i.group);
  PackArray(p, i.data);
  p.pack_int32(i.view_id);
  p.pack_int32(i.view_count);
  p.pack_int32(i.owner);
  p.pack_int32(i.creator);
}

// is_local is not sent, since it depends on who is looking. A decoded player has it false until
// the receiver sets it.
void PackPlayer(Packer& p, const NetPlayer& pl) {
  p.pack_array(4);
  p.pack_int32(pl.actor);
  p.pack(pl.nickname);
  PackProps(p, pl.properties);
  p.pack(pl.active);
}

// Stream and StreamEvent share this list format byte for byte. StreamEventFromStream copies the
// list across unparsed, so the two must not drift apart.
void PackStreams(Packer& p, const std::vector<NetStreamEntry>& s) {
  p.pack_array(static_cast<uint32_t>(s.size()));
  for (const NetStreamEntry& e : s) {
    p.pack_array(2);
    p.pack_int32(e.view);
    PackArray(p, e.values);
  }
}

// --- decoding -------------------------------------------------------------------------

struct Malformed {
  // Points at a string literal in each throw below, so the text outlives the exception and nobody
  // frees it.
  const char* what;
};

// Refuses element counts the buffer cannot hold before msgpack allocates room for them.
struct PreScan : msgpack::null_visitor {
  // The budget starts at the message size in bytes. An element takes at least one byte, so an
  // honest message cannot claim more elements than that in total.
  explicit PreScan(size_t budget) : budget_(budget) {}
  // Compares before subtracting, so the unsigned budget cannot wrap. Five bytes that announce an
  // array of 4294967295 elements are refused here, as the budget is only 5.
  bool Claim(uint64_t n) {
    if (n > budget_) return false;
    budget_ -= n;
    return true;
  }
  // Returning false stops the parse. Depth counts arrays and maps together, so the twelfth open
  // container passes and the thirteenth does not.
  bool start_array(uint32_t n) { return ++depth_ <= 12 && Claim(n); }
  bool end_array() { --depth_; return true; }
  // A map entry is a key and a value, hence two elements. The count is widened first, because
  // 0x80000000 times 2 would wrap to 0 in 32 bits.
  bool start_map(uint32_t n) { return ++depth_ <= 12 && Claim(uint64_t(n) * 2); }
  bool end_map() { --depth_; return true; }
  void parse_error(size_t, size_t) {}
  void insufficient_bytes(size_t, size_t) {}
  size_t budget_;
  int depth_ = 0;
};

using Obj = msgpack::object;

// Checks type and size before handing out the element pointer, so callers may index up to min_size
// without further checks. With a min_size of 0 they must loop on the array's own size.
const Obj* Arr(const Obj& o, uint32_t min_size, uint32_t max_size = 0xffffffffu) {
  if (o.type != msgpack::type::ARRAY) throw Malformed{"expected an array"};
  if (o.via.array.size < min_size || o.via.array.size > max_size) throw Malformed{"wrong array size"};
  return o.via.array.ptr;
}

// msgpack-c keeps non-negative integers in u64 and negative ones in i64, so the two cases are read
// from different members. Unsigned values above INT64_MAX are refused instead of turning negative.
int64_t Int64(const Obj& o) {
  if (o.type == msgpack::type::POSITIVE_INTEGER) {
    if (o.via.u64 > uint64_t(INT64_MAX)) throw Malformed{"integer out of range"};
    return int64_t(o.via.u64);
  }
  if (o.type == msgpack::type::NEGATIVE_INTEGER) return o.via.i64;
  throw Malformed{"expected an integer"};
}

// Narrows only after the range test: -2147483648 passes, 2147483648 is malformed.
int32_t Int(const Obj& o) {
  int64_t v = Int64(o);
  if (v < INT32_MIN || v > INT32_MAX) throw Malformed{"integer out of range"};
  return int32_t(v);
}

// The integers 0 and 1 are not accepted as booleans, so a field packed with pack_int32 has to be
// read with Int even when it acts as a flag.
bool Bool(const Obj& o) {
  if (o.type != msgpack::type::BOOLEAN) throw Malformed{"expected a boolean"};
  return o.via.boolean;
}

// The limit is in bytes, not characters, and is tested before the copy is made. The result owns
// its text, because the unpacked object is gone once DecodeMessage returns.
std::string Str(const Obj& o, size_t max_len = kNetMaxNameLength) {
  if (o.type != msgpack::type::STR) throw Malformed{"expected a string"};
  if (o.via.str.size > max_len) throw Malformed{"string too long"};
  return std::string(o.via.str.ptr, o.via.str.size);
}

// Callers start at depth 0 and each nested array adds one. Maps and binary blobs end in the
// default case, so a property table cannot hide inside a value.
NetValue Value(const Obj& o, int depth) {
  switch (o.type) {
    case msgpack::type::NIL: return NetValue();
    case msgpack::type::BOOLEAN: return NetValue(o.via.boolean);
    case msgpack::type::POSITIVE_INTEGER:
    // NetValue has only a 32-bit integer, so a wider one fails the whole message rather than being
    // cut.
    case msgpack::type::NEGATIVE_INTEGER: return NetValue(Int(o));
    // msgpack-c holds both widths as a double. Casting a float32 back loses nothing, since the
    // value was a float to begin with.
    case msgpack::type::FLOAT32: return NetValue(float(o.via.f64));
    case msgpack::type::FLOAT64: return NetValue(o.via.f64);
    case msgpack::type::STR: return NetValue(Str(o, kNetMaxStringLength));
    case msgpack::type::ARRAY: {
      // With a limit of 4, arrays may sit at depths 0 to 3, which makes four levels. A fifth is
      // refused, while a plain value at depth 4 is still fine.
      if (depth >= kNetMaxValueDepth) throw Malformed{"arrays nested too deep"};
      NetArray a;
      a.reserve(o.via.array.size);
      for (uint32_t i = 0; i < o.via.array.size; ++i) a.push_back(Value(o.via.array.ptr[i], depth + 1));
      return NetValue(std::move(a));
    }
    case msgpack::type::EXT: {
      // The payload may start at any address, so it is copied out with memcpy instead of being
      // read through a float pointer.
      const char* d = o.via.ext.data();
      uint32_t n = o.via.ext.size;
      float f[3];
      switch (o.via.ext.type()) {
        case kExtVec2:
          // A wrong size leaves only the inner switch and so reaches the throw after it, the same
          // end as an unknown extension type.
          if (n != 8) break;
          std::memcpy(f, d, 8);
          return NetValue(Vec2{f[0], f[1]});
        case kExtVec3:
          if (n != 12) break;
          std::memcpy(f, d, 12);
          return NetValue(Vec3{f[0], f[1], f[2]});
        case kExtActor: {
          if (n != 4) break;
          int32_t a;
          std::memcpy(&a, d, 4);
          return NetValue(NetActor{a});
        }
        default: break;
      }
      throw Malformed{"unknown value extension"};
    }
    default: throw Malformed{"unsupported value type"};
  }
}

// Get returns a pointer into the local v, so the result has to be copied out before v goes away.
// V3 does the same.
NetArray Array(const Obj& o) {
  NetValue v = Value(o, 0);
  const NetArray* a = v.Get<NetArray>();
  if (!a) throw Malformed{"expected a value array"};
  return *a;
}

Vec3 V3(const Obj& o) {
  NetValue v = Value(o, 0);
  const Vec3* p = v.Get<Vec3>();
  if (!p) throw Malformed{"expected a 3D vector"};
  return *p;
}

// A repeated key does not fail: the later value replaces the earlier one, though both count
// towards the size limit. Nil values stay in the table as entries, so the receiver can see which
// keys to remove.
NetProps Props(const Obj& o) {
  if (o.type != msgpack::type::MAP) throw Malformed{"expected a property table"};
  if (o.via.map.size > kNetMaxProps) throw Malformed{"too many properties"};
  NetProps props;
  for (uint32_t i = 0; i < o.via.map.size; ++i) {
    const auto& kv = o.via.map.ptr[i];
    std::string key = Str(kv.key);
    if (key.empty()) throw Malformed{"empty property key"};
    props[std::move(key)] = Value(kv.val, 0);
  }
  return props;
}

// Checks types and sizes only. Ranges, such as a negative max_players, and whether the listed
// lobby keys exist in the properties are left to the caller.
NetRoomOptions Options(const Obj& o) {
  const Obj* a = Arr(o, 7, 7);
  NetRoomOptions r;
  r.max_players = Int(a[0]);
  r.is_open = Bool(a[1]);
  r.is_visible = Bool(a[2]);
  r.player_ttl_ms = Int(a[3]);
  r.empty_room_ttl_ms = Int(a[4]);
  r.properties = Props(a[5]);
  const Obj* keys = Arr(a[6], 0, kNetMaxProps);
  for (uint32_t i = 0; i < a[6].via.array.size; ++i) r.lobby_properties.push_back(Str(keys[i]));
  return r;
}

NetInstantiation Inst(const Obj& o) {
  const Obj* a = Arr(o, 9, 9);
  NetInstantiation i;
  i.template_name = Str(a[0]);
  i.position = V3(a[1]);
  i.rotation = V3(a[2]);
  i.group = Int(a[3]);
  i.data = Array(a[4]);
  i.view_id = Int(a[5]);
  i.view_count = Int(a[6]);
  i.owner = Int(a[7]);
  i.creator = Int(a[8]);
  return i;
}

NetPlayer Player(const Obj& o) {
  const Obj* a = Arr(o, 4, 4);
  NetPlayer p;
  p.actor = Int(a[0]);
  p.nickname = Str(a[1], kNetMaxNicknameLength);
  p.properties = Props(a[2]);
  p.active = Bool(a[3]);
  return p;
}

// The list has no lower bound, so an empty one is valid. Each entry must be exactly a view and its
// value array.
std::vector<NetStreamEntry> Streams(const Obj& o) {
  const Obj* a = Arr(o, 0);
  std::vector<NetStreamEntry> s;
  s.reserve(o.via.array.size);
  for (uint32_t i = 0; i < o.via.array.size; ++i) {
    const Obj* e = Arr(a[i], 2, 2);
    s.push_back({Int(e[0]), Array(e[1])});
  }
  return s;
}

// Throws Malformed at the first mismatch, by which time m may be half filled. Callers must use the
// message only after success.
void Decode(const Obj& root, NetMessage& m) {
  if (root.type != msgpack::type::ARRAY || root.via.array.size == 0) throw Malformed{"not a message"};
  const Obj* a = root.via.array.ptr;
  uint32_t n = root.via.array.size;
  int32_t t = Int(a[0]);
  // Must run before any element past the type is read: a holds just n entries and nothing else
  // guards the indexes.
  auto need = [&](uint32_t count) {
    if (n != count) throw Malformed{"wrong field count"};
  };
  // Starts from the defaults, so fields that this type does not carry hold no leftovers from an
  // earlier message in the same object.
  m = NetMessage{};
  m.type = NetMsg(t);
  switch (m.type) {
    case NetMsg::Hello:
      if (n != 4 && n != 5) throw Malformed{"wrong field count"};
      m.name = Str(a[1], kNetMaxNicknameLength);
      m.text = Str(a[2]);
      m.code = Int(a[3]);
      // The short circuit matters: a Hello of four elements has no a[4] to read, and then the flag
      // is false.
      m.flag = n == 5 && Bool(a[4]);
      break;
    case NetMsg::JoinLobby: case NetMsg::LeaveLobby: case NetMsg::DestroyAll: case NetMsg::RemoveCached:
    case NetMsg::JoinedLobby: case NetMsg::LeftLobby: case NetMsg::LeftRoom: need(1); break;
    case NetMsg::CreateRoom: case NetMsg::JoinOrCreate: need(3); m.name = Str(a[1]); m.options = Options(a[2]); break;
    case NetMsg::JoinRoom: need(2); m.name = Str(a[1]); break;
    case NetMsg::Rejoin: need(4); m.name = Str(a[1]); m.actor = Int(a[2]); m.text = Str(a[3]); break;
    case NetMsg::LeaveRoom: need(2); m.flag = Bool(a[1]); break;
    // The two flags are read as integers, not booleans, because -1 stands for unchanged.
    case NetMsg::SetRoomProps: need(4); m.props = Props(a[1]); m.flag = Int(a[2]); m.flag2 = Int(a[3]); break;
    case NetMsg::SetPlayerProps: case NetMsg::PlayerPropsEvent: need(3); m.actor = Int(a[1]); m.props = Props(a[2]); break;
    case NetMsg::SetMaster: case NetMsg::Kick: case NetMsg::MasterSwitched: need(2); m.actor = Int(a[1]); break;
    case NetMsg::Rpc: need(6); m.view = Int(a[1]); m.name = Str(a[2]); m.code = Int(a[3]); m.flag = Bool(a[4]); m.args = Array(a[5]); break;
    case NetMsg::Instantiate: need(2); m.inst = Inst(a[1]); break;
    case NetMsg::Stream: need(2); m.streams = Streams(a[1]); break;
    // Times are in microseconds and need 64 bits; 32 would run out after about 36 minutes.
    case NetMsg::TimeRequest: case NetMsg::Welcome: need(2); m.time = Int64(a[1]); break;
    case NetMsg::LobbyStats: need(3); m.code = Int(a[1]); m.flag = Int(a[2]); break;
    case NetMsg::RoomList: {
      need(2);
      const Obj* list = Arr(a[1], 0);
      for (uint32_t i = 0; i < a[1].via.array.size; ++i) {
        const Obj* r = Arr(list[i], 5, 5);
        m.rooms.push_back({Str(r[0]), Int(r[1]), Int(r[2]), Bool(r[3]), Props(r[4])});
      }
      break;
    }
    case NetMsg::JoinedRoom: {
      need(8);
      m.flag = Bool(a[1]);
      m.name = Str(a[2]);
      m.options = Options(a[3]);
      m.code = Int(a[4]);
      m.actor = Int(a[5]);
      m.text = Str(a[6]);
      const Obj* list = Arr(a[7], 0);
      for (uint32_t i = 0; i < a[7].via.array.size; ++i) m.players.push_back(Player(list[i]));
      break;
    }
    // The failure text may be as long as a string value, while most text fields stop at
    // kNetMaxNameLength.
    case NetMsg::OpFailed: need(4); m.code = Int(a[1]); m.flag = Int(a[2]); m.text = Str(a[3], kNetMaxStringLength); break;
    case NetMsg::PlayerEntered: need(2); m.players.push_back(Player(a[1])); break;
    case NetMsg::PlayerLeft: need(3); m.actor = Int(a[1]); m.flag = Bool(a[2]); break;
    case NetMsg::RoomPropsEvent: need(5); m.actor = Int(a[1]); m.props = Props(a[2]); m.flag = Int(a[3]); m.flag2 = Int(a[4]); break;
    case NetMsg::RpcEvent: need(6); m.actor = Int(a[1]); m.view = Int(a[2]); m.name = Str(a[3]); m.time = Int64(a[4]); m.args = Array(a[5]); break;
    case NetMsg::InstantiateEvent: need(3); m.inst = Inst(a[1]); m.time = Int64(a[2]); break;
    case NetMsg::DestroyEvent: {
      need(2);
      const Obj* list = Arr(a[1], 0);
      for (uint32_t i = 0; i < a[1].via.array.size; ++i) m.ids.push_back(Int(list[i]));
      break;
    }
    case NetMsg::StreamEvent: need(3); m.actor = Int(a[1]); m.streams = Streams(a[2]); break;
    case NetMsg::TimeReply: need(3); m.time = Int64(a[1]); m.time2 = Int64(a[2]); break;
    case NetMsg::Redirect: need(4); m.code = Int(a[1]); m.text = Str(a[2]); m.actor = Int(a[3]); break;
    default: throw Malformed{"unknown message type"};
  }
}

}  // namespace

// A type without a case writes nothing and gives an empty string. No decoding limits are applied
// here, so a message can be encoded that the other end will refuse.
std::string EncodeMessage(const NetMessage& m) {
  msgpack::sbuffer buf(64);
  Packer p(buf);
  // n counts the type itself and must equal one plus the values packed after it; msgpack does not
  // check that. All the listed types are below 128, so the type takes a single byte.
  auto head = [&](uint32_t n) {
    p.pack_array(n);
    p.pack_uint8(uint8_t(m.type));
  };
  switch (m.type) {
    case NetMsg::Hello:
      // The fifth element is present only when the flag is set, so the count and the conditional
      // pack below must test the same thing.
      head(m.flag ? 5 : 4);
      p.pack(m.name);
      p.pack(m.text);
      p.pack_int32(m.code);
      if (m.flag) p.pack(true);
      break;
    case NetMsg::JoinLobby: case NetMsg::LeaveLobby: case NetMsg::DestroyAll: case NetMsg::RemoveCached:
    case NetMsg::JoinedLobby: case NetMsg::LeftLobby: case NetMsg::LeftRoom: head(1); break;
    case NetMsg::CreateRoom: case NetMsg::JoinOrCreate: head(3); p.pack(m.name); PackOptions(p, m.options); break;
    case NetMsg::JoinRoom: head(2); p.pack(m.name); break;
    case NetMsg::Rejoin: head(4); p.pack(m.name); p.pack_int32(m.actor); p.pack(m.text); break;
    case NetMsg::LeaveRoom: head(2); p.pack(m.flag != 0); break;
    case NetMsg::SetRoomProps: head(4); PackProps(p, m.props); p.pack_int32(m.flag); p.pack_int32(m.flag2); break;
    case NetMsg::SetPlayerProps: case NetMsg::PlayerPropsEvent: head(3); p.pack_int32(m.actor); PackProps(p, m.props); break;
    case NetMsg::SetMaster: case NetMsg::Kick: case NetMsg::MasterSwitched: head(2); p.pack_int32(m.actor); break;
    case NetMsg::Rpc: head(6); p.pack_int32(m.view); p.pack(m.name); p.pack_int32(m.code); p.pack(m.flag != 0); PackArray(p, m.args); break;
    case NetMsg::Instantiate: head(2); PackInst(p, m.inst); break;
    case NetMsg::Stream: head(2); PackStreams(p, m.streams); break;
    case NetMsg::TimeRequest: case NetMsg::Welcome: head(2); p.pack_int64(m.time); break;
    case NetMsg::LobbyStats: head(3); p.pack_int32(m.code); p.pack_int32(m.flag); break;
    case NetMsg::RoomList:
      head(2);
      p.pack_array(static_cast<uint32_t>(m.rooms.size()));
      for (const NetRoomInfo& r : m.rooms) {
        p.pack_array(5);
        p.pack(r.name);
        p.pack_int32(r.player_count);
        p.pack_int32(r.max_players);
        p.pack(r.is_open);
        PackProps(p, r.properties);
      }
      break;
    case NetMsg::JoinedRoom:
      head(8);
      p.pack(m.flag != 0);
      p.pack(m.name);
      PackOptions(p, m.options);
      p.pack_int32(m.code);
      p.pack_int32(m.actor);
      p.pack(m.text);
      p.pack_array(static_cast<uint32_t>(m.players.size()));
      for (const NetPlayer& pl : m.players) PackPlayer(p, pl);
      break;
    case NetMsg::OpFailed: head(4); p.pack_int32(m.code); p.pack_int32(m.flag); p.pack(m.text); break;
    // Needs one player in the list; at(0) throws std::out_of_range when it is empty.
    case NetMsg::PlayerEntered: head(2); PackPlayer(p, m.players.at(0)); break;
    case NetMsg::PlayerLeft: head(3); p.pack_int32(m.actor); p.pack(m.flag != 0); break;
    case NetMsg::RoomPropsEvent: head(5); p.pack_int32(m.actor); PackProps(p, m.props); p.pack_int32(m.flag); p.pack_int32(m.flag2); break;
    case NetMsg::RpcEvent: head(6); p.pack_int32(m.actor); p.pack_int32(m.view); p.pack(m.name); p.pack_int64(m.time); PackArray(p, m.args); break;
    case NetMsg::InstantiateEvent: head(3); PackInst(p, m.inst); p.pack_int64(m.time); break;
    case NetMsg::DestroyEvent: head(2); p.pack(m.ids); break;
    case NetMsg::StreamEvent: head(3); p.pack_int32(m.actor); PackStreams(p, m.streams); break;
    case NetMsg::TimeReply: head(3); p.pack_int64(m.time); p.pack_int64(m.time2); break;
    case NetMsg::Redirect: head(4); p.pack_int32(m.code); p.pack(m.text); p.pack_int32(m.actor); break;
  }
  return std::string(buf.data(), buf.size());
}

// The first pass walks the bytes without building anything, and only then does the second allocate
// objects. If the size check or the scan fails, out is left untouched; if Decode fails, it may be
// partly filled.
bool DecodeMessage(const uint8_t* data, size_t size, NetMessage& out, std::string& error, size_t max_bytes) {
  if (size == 0 || size > max_bytes) {
    error = size == 0 ? "empty message" : "message too large";
    return false;
  }
  const char* p = reinterpret_cast<const char*>(data);
  PreScan scan(size);
  size_t off = 0;
  // The offset must land exactly at the end, so trailing bytes after a complete value are an error
  // too.
  if (!msgpack::parse(p, size, off, scan) || off != size) {
    error = "not a single msgpack value within the limits";
    return false;
  }
  try {
    // In order: array, map, string, binary, extension and depth limits. Binary data is not part of
    // the protocol, hence 0, and 16 leaves room for the 12-byte vector.
    msgpack::unpack_limit limit(4096, kNetMaxProps, kNetMaxStringLength, 0, 16, 12);
    // The handle owns the memory behind the whole object tree, so it must live until Decode has
    // copied what it needs.
    msgpack::object_handle h = msgpack::unpack(p, size, nullptr, nullptr, limit);
    Decode(h.get(), out);
    return true;
  } catch (const Malformed& e) {
    // Malformed does not derive from std::exception, so it needs this handler of its own. The next
    // one takes msgpack's limit errors and failed allocations.
    error = e.what;
  } catch (const std::exception& e) {
    error = std::string("msgpack: ") + e.what();
  }
  return false;
}

std::string StreamEventFromStream(const uint8_t* data, size_t size, int32_t sender) {
  // EncodeMessage writes a Stream as fixarray(2), fixint 17, then the entry list.
  if (size < 3 || data[0] != 0x92 || data[1] != uint8_t(NetMsg::Stream)) return {};
  // The new header takes at most 7 bytes, one each for array and type and up to five for the
  // sender, so the buffer does not have to grow.
  msgpack::sbuffer buf(size + 8);
  Packer p(buf);
  p.pack_array(3);
  p.pack_uint8(uint8_t(NetMsg::StreamEvent));
  p.pack_int32(sender);
  // Skips the old two-byte header and keeps the list as it is. From sender 3, the bytes 92 11 and
  // a list become 93 50 03 and the same list. The list is not validated here.
  buf.write(reinterpret_cast<const char*>(data) + 2, size - 2);
  return std::string(buf.data(), buf.size());
}

// Really encodes the table and measures the result, so the cost grows with its contents. An empty
// table counts as one byte.
size_t EncodedSize(const NetProps& props) {
  msgpack::sbuffer buf(64);
  Packer p(buf);
  PackProps(p, props);
  return buf.size();
}

// The texts do not follow the enumerator names, so code that compares or logs them must use these
// spellings. A number outside the enum falls through to the last return.
const char* NetDisconnectCauseName(NetDisconnectCause cause) {
  switch (cause) {
    case NetDisconnectCause::None: return "None";
    case NetDisconnectCause::ClientDisconnect: return "DisconnectByClientLogic";
    case NetDisconnectCause::ConnectFailed: return "ExceptionOnConnect";
    case NetDisconnectCause::Timeout: return "ClientTimeout";
    case NetDisconnectCause::ServerShutdown: return "DisconnectByServerLogic";
    case NetDisconnectCause::Kicked: return "DisconnectByServerKick";
    case NetDisconnectCause::ProtocolError: return "DisconnectByServerProtocolError";
    case NetDisconnectCause::Flooding: return "DisconnectByServerFlooding";
    case NetDisconnectCause::ServerFull: return "MaxCcuReached";
    case NetDisconnectCause::Replaced: return "DisconnectByServerReplaced";
  }
  return "Unknown";
}

// For reading only: strings are not quoted and reals print with the stream's default precision, so
// the text cannot be parsed back. An array of 1, true and nil gives [1, true, nil].
std::string ToString(const NetValue& v) {
  std::ostringstream o;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) o << "nil";
        else if constexpr (std::is_same_v<T, bool>) o << (x ? "true" : "false");
        else if constexpr (std::is_same_v<T, Vec2>) o << "(" << x.x << ", " << x.y << ")";
        else if constexpr (std::is_same_v<T, Vec3>) o << "(" << x.x << ", " << x.y << ", " << x.z << ")";
        else if constexpr (std::is_same_v<T, NetArray>) {
          o << "[";
          for (size_t i = 0; i < x.size(); ++i) o << (i ? ", " : "") << ToString(x[i]);
          o << "]";
        } else if constexpr (std::is_same_v<T, NetActor>) o << "actor " << x.actor;
        else o << x;
      },
      v.Raw());
  return o.str();
}

}  // namespace carrom
