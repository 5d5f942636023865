/*
 * Checks a password against the configured minimum length and the least counts of letters, digits
 * and special characters, and returns the message of the first rule it breaks.
 */
#include "access/PasswordRules.h"

#include "core/TextForms.h"

namespace qvs {

std::string PasswordRuleViolation(const TPasswordRules& rules, std::string_view password) {
  const std::string p = Trim(password);
  int length = 0, letters = 0, digits = 0, specials = 0, blanks = 0, illegal = 0;
  for (const char ch : p) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // A character is counted once, however many bytes UTF-8 gives it.
    if ((c & 0xC0) != 0x80) ++length;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      ++letters;
    else if (c >= '0' && c <= '9')
      ++digits;
    else if (c == ' ')
      ++blanks;
    else if (kPasswordSpecialCharacters.find(ch) != std::string_view::npos)
      ++specials;
    else if ((c & 0xC0) != 0x80)
      ++illegal;
  }
  // The order of the checks picks the message: a 3-character password that holds a blank, checked
  // against MinimumLength 8, reports only the length.
  if (length < rules.MinimumLength) return "Password must be at least " + std::to_string(rules.MinimumLength) + " characters";
  if (blanks > 0) return "Password cannot contain embedded spaces";
  if (illegal > 0) return "Password contains illegal characters";
  if (letters < rules.Letters)
    return "Password must contain at least " + std::to_string(rules.Letters) + " letters (\"A\"..\"Z\" or \"a\"..\"z\")";
  if (digits < rules.Digits) return "Password must contain at least " + std::to_string(rules.Digits) + " digits (\"0\"..\"9\")";
  if (specials < rules.Specials)
    return "Password must contain at least " + std::to_string(rules.Specials) + " special characters (!@#$%^&*()_+-=)";
  return "";
}

}  // namespace qvs
