/*
 * Checks the payout form's text fields one at a time, without shared state. The checks trim their
 * input first, so blanks around a value are accepted, and the caller must trim again before using
 * it. CheckAmountFor builds on CheckAmount and adds the limits that depend on the player's
 * balance.
 */
#include "services/payout_rules.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace carrom::Payout {
namespace {
bool Digit(char c) { return c >= '0' && c <= '9'; }
// The cast avoids undefined behaviour on negative chars, and the 0x80 bound keeps out letters that
// a locale might add.
bool Letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80; }
// all_of is true for an empty range, hence the separate test.
bool AllDigits(std::string_view v) { return !v.empty() && std::all_of(v.begin(), v.end(), Digit); }
}  // namespace

std::string Trim(std::string_view v) {
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
  return std::string(v);
}

std::string CheckAmount(std::string_view raw) {
  const std::string v = Trim(raw);
  if (!AllDigits(v)) return "Enter the amount as a whole number.";
  // Leading zeros are skipped so they don't count towards the length: "000250" leaves "250". For
  // "000" the search gives npos, which min turns into the size, leaving nothing.
  const std::string_view digits = std::string_view(v).substr(std::min(v.find_first_not_of('0'), v.size()));
  if (digits.empty()) return "The amount must be more than 0.";
  // The length test runs first, so stoll sees at most ten digits and cannot overflow. 2147483647
  // passes, 2147483648 does not.
  if (digits.size() > 10 || std::stoll(std::string(digits)) > std::numeric_limits<int32_t>::max())
    return "The amount is too large.";
  return {};
}

std::string CheckAmountFor(std::string_view v, int32_t balance, int32_t minimum) {
  if (std::string why = CheckAmount(v); !why.empty()) return why;
  const long long amount = std::stoll(Trim(v));
  const std::string coins = " coins";
  // Tested before the amount, because no amount could pass: with 400 coins and a minimum of 1000,
  // asking for 400 or 1000 gets this same message.
  if (balance < minimum)
    return "A payout needs at least " + std::to_string(minimum) + coins + "; you have " + std::to_string(balance) + ".";
  if (amount < minimum) return "The smallest payout is " + std::to_string(minimum) + coins + ".";
  if (amount > balance) return "You have " + std::to_string(balance) + coins + ": ask for that or less.";
  return {};
}

std::string CheckFullName(std::string_view v) { return Trim(v).empty() ? "Enter your full name." : std::string(); }

std::string CheckEmail(std::string_view raw) {
  const std::string v = Trim(raw);
  const size_t at = v.find('@');
  bool ok = at != std::string::npos && at > 0 && v.find('@', at + 1) == std::string::npos &&
            std::none_of(v.begin(), v.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  if (ok) {
    const std::string domain = v.substr(at + 1);
    const size_t dot = domain.rfind('.');
    // The last dot needs text on both sides: "a.b" passes, while ".com", "host." and "a..b" fail.
    ok = dot != std::string::npos && dot > 0 && dot + 1 < domain.size() && domain.find("..") == std::string::npos;
  }
  return ok ? std::string() : "Enter a valid e-mail address.";
}

// Only bare digits count, so a country code with '+', or spaces and dashes between groups, is
// refused.
std::string CheckPhone(std::string_view raw) {
  const std::string v = Trim(raw);
  return AllDigits(v) && v.size() == 10 ? std::string() : "Enter a 10-digit phone number.";
}

std::string CheckBankName(std::string_view v) { return Trim(v).empty() ? "Enter the bank's name." : std::string(); }

std::string CheckAccountNumber(std::string_view raw) {
  const std::string v = Trim(raw);
  return AllDigits(v) && v.size() >= 9 && v.size() <= 18 ? std::string() : "Enter an account number of 9 to 18 digits.";
}

std::string CheckBranchCode(std::string_view raw) {
  const std::string v = Trim(raw);
  // The length is tested first so that v[4] exists. "ABCD0123456" passes; lower-case letters pass
  // too.
  bool ok = v.size() == 11 && v[4] == '0';
  for (size_t i = 0; ok && i < 4; ++i) ok = Letter(v[i]);
  for (size_t i = 5; ok && i < 11; ++i) ok = Letter(v[i]) || Digit(v[i]);
  return ok ? std::string() : "Enter the branch code: 4 letters, a 0, then 6 letters or digits.";
}

}  // namespace carrom::Payout
