// What a payout request's fields must hold. Each check returns an empty string when the value
// is good, or the message the form shows; the message never repeats the value.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace carrom::Payout {

std::string CheckAmount(std::string_view v);         // a whole number of coins above 0
// A good amount that is also at least `minimum` and at most the `balance` the player holds.
std::string CheckAmountFor(std::string_view v, int32_t balance, int32_t minimum);
std::string CheckFullName(std::string_view v);       // not blank
std::string CheckEmail(std::string_view v);          // name@domain.tld
std::string CheckPhone(std::string_view v);          // exactly 10 digits
std::string CheckBankName(std::string_view v);       // not blank
std::string CheckAccountNumber(std::string_view v);  // 9 to 18 digits
std::string CheckBranchCode(std::string_view v);     // four letters, a zero, six letters or digits

std::string Trim(std::string_view v);

}  // namespace carrom::Payout
