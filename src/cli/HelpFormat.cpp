/*
 * Lays out qvs-cli's help pages and keeps the per-command facts that CLI11 has no field for.
 * make_help builds each page from make_usage, HelpText, OptionSynopsis and Row. SetHelpText and
 * MarkHasAction write into the Entries map of the THelpFormatter attached to the command, keyed by
 * the command's address. HelpText and HasAction read that map back. When a command's formatter is
 * some other CLI::Formatter, the setters do nothing, and the readers fall back to the summary or
 * to false.
 */
#include "cli/HelpFormat.h"

#include <sstream>

#include "cli/Commands.h"

namespace qvs::cli {
namespace {

// The column where descriptions begin in the Arguments, option-group and Commands lists.
constexpr std::size_t kNameColumn = 28;

// Null when the command's formatter is not a THelpFormatter; every caller below checks for that.
THelpFormatter* FormatterOf(const CLI::App& command) {
  return dynamic_cast<THelpFormatter*>(command.get_formatter().get());
}

// A name padded to the description column; a long name takes a line of its own. Lines of a
// description after the first are indented to the column.
void Row(std::ostream& out, const std::string& name, const std::string& description) {
  std::string row = "  " + name;
  // Names of up to 24 characters share the line, with at least two spaces before the description.
  // A 25-character name makes a 27-character row, and 27 + 2 > 28, so the name is printed alone
  // and the description starts on the next line at column 28.
  if (row.size() + 2 > kNameColumn) {
    out << row << "\n";
    row.clear();
  }
  row.resize(kNameColumn, ' ');
  out << row;
  for (char c : description) {
    out << c;
    if (c == '\n') out << std::string(kNameColumn, ' ');
  }
  out << "\n";
}

std::string TypeName(const CLI::Option& option) {
  if (!option.get_option_text().empty()) return option.get_option_text();
  // Drop the descriptions CLI11 appends for validators: the option's own text says the range.
  const std::string type = option.get_type_name();
  return type.substr(0, type.find(':'));
}

}  // namespace

std::string OptionSynopsis(const CLI::Option& option) {
  if (option.get_positional()) return option.get_name(true, false);
  std::string names = option.get_name(false, true);
  // CLI11 joins the names with bare commas, so "-q,--quiet" becomes "-q, --quiet". The search
  // resumes two past each comma to skip the space just inserted.
  for (std::size_t at = names.find(','); at != std::string::npos; at = names.find(',', at + 2))
    names.replace(at, 1, ", ");
  // Flags take no value, so their type size is 0 and no value name is added.
  if (option.get_type_size() != 0 && !TypeName(option).empty()) names += " " + TypeName(option);
  return names;
}

std::string THelpFormatter::make_usage(const CLI::App* app, std::string) const {
  std::string usage = CommandPath(*app);
  if (!app->get_options([](const CLI::Option* o) { return o->nonpositional(); }).empty()) usage += " [options]";
  for (const CLI::Option* p : app->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
    std::string name = p->get_name(true, false);
    // Example: a required positional "FILE" that takes many values shows as "FILE...", and an
    // optional one as "[FILE...]".
    if (p->get_expected_max() > 1) name += "...";
    usage += " " + (p->get_required() ? name : "[" + name + "]");
  }
  if (!app->get_subcommands({}).empty()) usage += " <command>";
  return usage;
}

std::string THelpFormatter::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const {
  std::ostringstream out;
  out << "Usage: " << make_usage(app, name) << "\n";
  // HelpText falls back to the one-line summary, so this section is empty only when both are
  // empty.
  if (const std::string text = HelpText(*app); !text.empty()) out << "\n" << text << "\n";

  const auto positionals = app->get_options([](const CLI::Option* o) { return o->get_positional(); });
  if (!positionals.empty()) {
    out << "\nArguments:\n";
    for (const CLI::Option* p : positionals) Row(out, OptionSynopsis(*p), p->get_description());
  }
  for (const std::string& group : app->get_groups()) {
    const auto options =
        app->get_options([&group](const CLI::Option* o) { return o->nonpositional() && o->get_group() == group; });
    // Options in the empty group are not shown.
    if (group.empty() || options.empty()) continue;
    out << "\n" << group << ":\n";
    for (const CLI::Option* o : options) Row(out, OptionSynopsis(*o), o->get_description());
  }
  // Commands without a group (the documentation writers the build runs) are not listed.
  const auto commands = app->get_subcommands([](const CLI::App* c) { return !c->get_group().empty(); });
  if (!commands.empty()) {
    out << "\nCommands:\n";
    for (const CLI::App* c : commands) Row(out, c->get_name(), c->get_description());
  }
  if (!app->get_footer().empty()) out << "\n" << app->get_footer() << "\n";
  return out.str();
}

void SetHelpText(CLI::App& command, const std::string& text) {
  // operator[] creates the entry on first use, so the help text and the HasAction mark can be set
  // in either order.
  if (THelpFormatter* f = FormatterOf(command)) f->Entries[&command].Text = text;
}

std::string HelpText(const CLI::App& command) {
  if (const THelpFormatter* f = FormatterOf(command)) {
    const auto it = f->Entries.find(&command);
    // An empty Text counts as unset, so setting "" brings the summary back.
    if (it != f->Entries.end() && !it->second.Text.empty()) return it->second.Text;
  }
  return command.get_description();
}

void MarkHasAction(CLI::App& command) {
  if (THelpFormatter* f = FormatterOf(command)) f->Entries[&command].HasAction = true;
}

bool HasAction(const CLI::App& command) {
  const THelpFormatter* f = FormatterOf(command);
  if (!f) return false;
  const auto it = f->Entries.find(&command);
  // A command never passed to MarkHasAction reads as false.
  return it != f->Entries.end() && it->second.HasAction;
}

}  // namespace qvs::cli
