/*
 * Turns the program's arguments into a TCommandLine. Each argument is first appended to Text. It
 * is then either read as an option word ("--word" with an optional "=value", "-h"/"-?", or
 * "/word") or taken as the project file. Known words set flags; the user name and password options
 * take their value after "=" or from the next argument, which is then consumed. Unknown words and
 * options left without a value are collected rather than rejected, so the caller decides what to
 * report. A password value is masked in Text.
 */
#include "application/CommandLine.h"

#include <cctype>

#include "core/TextForms.h"

namespace qvs {
namespace {

// True only for a non-empty run of letters, digits and "_". So "/tmp/x" or "/a.qvs" fail here and
// stay project files, and "/?" needs its own test at the call.
bool IsOptionWord(std::string_view word) {
  if (word.empty()) return false;
  for (unsigned char c : word)
    if (!(std::isalnum(c) || c == '_')) return false;
  return true;
}

// Strips one pair of matching quotes, double or single: "'abc'" gives abc. "\"abc'" and a lone
// quote of size 1 come back unchanged.
std::string Unquoted(const std::string& word) {
  if (word.size() >= 2 && (word.front() == '"' || word.front() == '\'') && word.back() == word.front())
    return word.substr(1, word.size() - 2);
  return word;
}

enum class TOption { None, Help, Debug, SaveDebug, NoWizard, UserName, Password, Unknown };

TOption OptionOf(std::string_view word) {
  // Matching ignores case. Hyphenated spellings such as "SAVE-DEBUG" only arrive through "--",
  // because IsOptionWord rejects "-" after "/".
  const std::string w = UpperCase(word);
  if (w == "?" || w == "H" || w == "HELP") return TOption::Help;
  if (w == "DEBUG") return TOption::Debug;
  if (w == "SAVEDEBUG" || w == "SAVE_DEBUG" || w == "SAVE-DEBUG") return TOption::SaveDebug;
  if (w == "NOWIZARD" || w == "NO_WIZARD" || w == "NO-WIZARD") return TOption::NoWizard;
  if (w == "USERNAME" || w == "USER") return TOption::UserName;
  if (w == "PASSWORD") return TOption::Password;
  return TOption::Unknown;
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args, bool (*isFile)(const std::string&)) {
  TCommandLine c;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A blank goes before every argument but the first.
    if (!c.Text.empty()) c.Text += ' ';
    c.Text += arg;

    std::string word;        // the option word, "" when the argument is not an option
    std::string inlineValue;  // "--username=NAME"
    bool hasInlineValue = false;
    // "--" alone (size 2) is not an option and falls through to the project file. "--username=bob"
    // gives word "username" and inline value "bob"; "--password=" gives an empty inline value that
    // still counts as given.
    if (arg.size() > 2 && arg.starts_with("--")) {
      word = arg.substr(2);
      if (const auto eq = word.find('='); eq != std::string::npos) {
        inlineValue = word.substr(eq + 1);
        hasInlineValue = true;
        word.resize(eq);
      }
    } else if (arg == "-h" || arg == "-?") {
      word = arg.substr(1);
    } else if (arg.size() > 1 && arg[0] == '/' && (IsOptionWord(arg.substr(1)) || arg == "/?")) {
      word = arg.substr(1);
      // "/tmp" names a folder or file as much as an option: a file that exists wins over an option
      // the program does not know.
      if (OptionOf(word) == TOption::Unknown && isFile && (isFile(arg) || isFile(arg + ".qvs"))) word.clear();
    }
    // Each non-option overwrites the last, so the final one wins.
    if (word.empty()) {
      c.ProjectFile = Unquoted(arg);
      continue;
    }
    const TOption option = OptionOf(word);
    switch (option) {
      case TOption::Help: c.Help = true; break;
      case TOption::Debug: c.Debug = true; break;
      case TOption::SaveDebug: c.SaveDebug = true; break;
      case TOption::NoWizard: c.NoWizard = true; break;
      case TOption::UserName:
      case TOption::Password: {
        std::string value;
        bool has = hasInlineValue;
        if (has) {
          value = inlineValue;
          // Text already ends with this argument, whose tail is the inline value. Replacing that
          // many closing characters masks it: "--password=abc" becomes "--password=*****".
          if (option == TOption::Password) c.Text.replace(c.Text.size() - inlineValue.size(), inlineValue.size(), "*****");
        } else if (i + 1 < args.size()) {
          // The next argument is consumed whatever it looks like, so "--user --debug" makes
          // "--debug" the user name.
          value = args[++i];
          has = true;
          c.Text += ' ';
          c.Text += option == TOption::Password ? std::string("*****") : value;
        }
        if (!has) {
          // Reached only for the last argument with no "=" value; it is recorded as written.
          c.MissingValues.push_back(arg);
          break;
        }
        if (option == TOption::UserName) {
          c.HasUserName = true;
          c.UserName = Unquoted(value);
        } else {
          c.HasPassword = true;
          c.Password = Unquoted(value);
        }
        break;
      }
      case TOption::Unknown:
      // Kept as written, value included: "--foo=1" is recorded whole.
      case TOption::None: c.UnknownOptions.push_back(arg); break;
    }
  }
  return c;
}

}  // namespace qvs
