// The password rules: each rule's message, the order they are checked in, and what counts as what.
#include <gtest/gtest.h>

#include "access/PasswordRules.h"

namespace qvs {
namespace {

TEST(PasswordRules, FirstBrokenRuleGivesItsMessage) {
  const TPasswordRules strict{4, 2, 2, 8};  // letters, digits, specials, minimum length
  const std::pair<const char*, const char*> cases[] = {
      {"abc123", "Password must be at least 8 characters"},
      {"abcd12!!", ""},
      {"ab cd12!!", "Password cannot contain embedded spaces"},
      {"abcd12!=", ""},
      {"abcd12!?", "Password contains illegal characters"},
      {"   abcd12!!   ", ""},                         // surrounding blanks are not counted
      {"   abc12!!   ", "Password must be at least 8 characters"},
      {"abc123!!", "Password must contain at least 4 letters (\"A\"..\"Z\" or \"a\"..\"z\")"},
      {"abcde1!!", "Password must contain at least 2 digits (\"0\"..\"9\")"},
      {"abcd123!", "Password must contain at least 2 special characters (!@#$%^&*()_+-=)"},
      {"ABCD12()", ""},
      {"abcd12_+", ""},
      {"abcd12-=", ""},
      {"abcd12@#$%^&*", ""},
      // Order: length before blanks before illegal characters before the counts.
      {"a b?", "Password must be at least 8 characters"},
      {"a b?cdefgh", "Password cannot contain embedded spaces"},
      {"äbcd12!!", "Password contains illegal characters"},  // a letter outside "A".."Z" is not a letter
      {"abcd12!!\t", ""},                                   // a trailing tab is trimmed like a blank
      {"abcd\t12!!", "Password contains illegal characters"},
  };
  for (const auto& [password, message] : cases) EXPECT_EQ(PasswordRuleViolation(strict, password), message) << password;
}

TEST(PasswordRules, DefaultsAskForOneLetter) {
  const TPasswordRules defaults;
  EXPECT_EQ(PasswordRuleViolation(defaults, "a"), "");
  EXPECT_EQ(PasswordRuleViolation(defaults, ""), "Password must be at least 1 characters");
  EXPECT_EQ(PasswordRuleViolation(defaults, "1"), "Password must contain at least 1 letters (\"A\"..\"Z\" or \"a\"..\"z\")");
  // A multi-byte character counts once towards the length.
  EXPECT_EQ(PasswordRuleViolation({0, 0, 0, 2}, "é"), "Password must be at least 2 characters");
}

}  // namespace
}  // namespace qvs
