#include "online/room_code.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace carrom::testing {
namespace {

TEST(RoomCode, SixCharactersFromTheAlphabetAndEveryOneOfItInUse) {
  const std::string alphabet = RoomCode::kAlphabet;
  ASSERT_EQ(alphabet.size(), 32u);
  std::set<char> seen;
  std::set<std::string> codes;
  for (int i = 0; i < 2000; ++i) {
    const std::string code = RoomCode::Random();
    ASSERT_EQ(code.size(), 6u);
    for (char c : code) {
      ASSERT_NE(alphabet.find(c), std::string::npos) << code;
      seen.insert(c);
    }
    codes.insert(code);
  }
  EXPECT_EQ(seen.size(), 32u);  // a draw that skipped letters would miss some here
  // Codes drawn back to back in the same instant are not the same: 32^6 codes to choose from.
  EXPECT_GE(codes.size(), 1998u);
  for (char c : std::string("ILO0")) EXPECT_FALSE(RoomCode::IsCodeChar(c)) << c;
}

TEST(RoomCode, TypedTextKeepsTheAlphabetInCapitals) {
  struct Case {
    const char* typed;
    const char* kept;
  } cases[] = {{"abc123", "ABC123"}, {"i l o 0", ""}, {"k-9 z", "K9Z"}, {"ABCDEFGH", "ABCDEF"}, {"\xc3\xa9t\xc3\xa9", "T"}};
  for (const Case& c : cases) EXPECT_EQ(RoomCode::Normalise(c.typed), c.kept) << c.typed;
}

}  // namespace
}  // namespace carrom::testing
