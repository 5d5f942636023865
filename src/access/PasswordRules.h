#pragma once
// The rules a new password must pass. Letters are "A".."Z" and "a".."z", digits "0".."9", the
// special characters the fourteen of "!@#$%^&*()_+-="; a blank is counted apart and every other
// character is illegal.

#include <string>
#include <string_view>

namespace qvs {

struct TPasswordRules {
  int Letters = 1;
  int Digits = 0;
  int Specials = 0;
  int MinimumLength = 1;
};

inline constexpr std::string_view kPasswordSpecialCharacters = "!@#$%^&*()_+-=";

// The message of the first rule the trimmed password breaks, or "" when it passes:
// length, embedded blanks, illegal characters, letters, digits, special characters.
std::string PasswordRuleViolation(const TPasswordRules& rules, std::string_view password);

}  // namespace qvs
