// The hidden commands that write qvs-cli's manual page and bash completion from the command tree
// itself, so that neither can drift from the help texts. The build runs them; users need not.

#include <CLI/CLI.hpp>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>

#include "cli/Commands.h"
#include "cli/HelpFormat.h"
#include "core/Version.h"
#include "project/ProjectKeys.h"

namespace qvs::cli {
namespace {

// A command whose help group is empty counts as hidden. AddDocsCommands gives its two commands an
// empty group, which keeps them out of the manual page and the completion.
bool IsHidden(const CLI::App& command) { return command.get_group().empty(); }

// An empty filter asks for every subcommand; the hidden ones are then dropped here.
std::vector<const CLI::App*> VisibleCommands(const CLI::App& app) {
  std::vector<const CLI::App*> visible;
  for (const CLI::App* c : app.get_subcommands({}))
    if (!IsHidden(*c)) visible.push_back(c);
  return visible;
}

// Text for troff: backslashes escaped, no line starting as a request.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else
      out += c;
  }
  // A line starting with '.' or '\'' would be read as a troff request; the zero-width \& in front
  // makes it ordinary text.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Option names and command lines: hyphens are minus signs, so they can be copied from the page.
std::string RoffCode(const std::string& text) {
  std::string out;
  // Roff runs first, so its backslash escapes are in place before hyphens turn into \-. In the
  // reverse order the backslash of \- would itself be escaped to \e.
  for (char c : Roff(text)) {
    if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

// A newline inside a description would start a new troff line, which could then begin with a
// request character.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// A help text as paragraphs: prose is filled; examples and indented lines keep their layout.
void RoffText(std::ostream& out, const std::string& text) {
  // A blank line closes any no-fill block and starts a paragraph. A line starting with "Example"
  // or a space opens a no-fill block that lasts until the next blank line, so example layout is
  // kept.
  std::istringstream in(text);
  std::string line;
  bool noFill = false;
  while (std::getline(in, line)) {
    if (line.empty()) {
      if (noFill) out << ".fi\n";
      noFill = false;
      out << ".PP\n";
      continue;
    }
    // line is never empty here because empty lines were handled above, so line[0] is always in
    // range.
    const bool literal = line.rfind("Example", 0) == 0 || line[0] == ' ';
    if (literal && !noFill) {
      out << ".nf\n";
      noFill = true;
    }
    out << (literal ? RoffCode(line) : Roff(line)) << "\n";
  }
  if (noFill) out << ".fi\n";
}

// Names in bold, the value's name in italics.
void RoffOption(std::ostream& out, const CLI::Option& option) {
  const std::string synopsis = OptionSynopsis(option);
  // The last blank in a synopsis separates the names from the value's name. Positionals have no
  // value part. A comma just before that blank means what follows is another name, so the whole
  // synopsis is set in bold.
  const std::size_t blank = option.get_positional() ? std::string::npos : synopsis.rfind(' ');
  const bool hasValue = blank != std::string::npos && synopsis[blank - 1] != ',';
  out << ".TP\n";
  // .BI sets its first argument in bold and its second in italics; each is quoted so that blanks
  // inside stay in one argument.
  if (hasValue)
    out << ".BI \"" << RoffCode(synopsis.substr(0, blank + 1)) << "\" \"" << RoffCode(synopsis.substr(blank + 1))
        << "\"\n";
  else
    out << ".B " << RoffCode(synopsis) << "\n";
  out << Roff(OneLine(option.get_description())) << "\n";
}

// This matches only an option whose single long name is "help"; the command list states the help
// flags once, so each command section leaves them out.
bool IsHelpFlag(const CLI::Option* o) { return o->get_lnames().size() == 1 && o->get_lnames()[0] == "help"; }

// Only commands that have an action get a section with usage, help, positionals and grouped
// options. Every visible subcommand is then written depth-first, so a command used only as a group
// just contributes its children.
void RoffCommand(std::ostream& out, const CLI::App& command) {
  if (HasAction(command)) {
    const auto* formatter = dynamic_cast<const THelpFormatter*>(command.get_formatter().get());
    out << ".SS \"" << RoffCode(formatter->make_usage(&command, "")) << "\"\n";
    RoffText(out, HelpText(command));
    for (const CLI::Option* p : command.get_options([](const CLI::Option* o) { return o->get_positional(); }))
      RoffOption(out, *p);
    for (const CLI::Option* o : command.get_options([](const CLI::Option* o) { return o->nonpositional(); }))
      if (!o->get_group().empty() && !IsHelpFlag(o)) RoffOption(out, *o);
    if (!command.get_footer().empty()) {
      out << ".PP\n";
      RoffText(out, command.get_footer());
    }
  }
  for (const CLI::App* sub : VisibleCommands(command)) RoffCommand(out, *sub);
}

// Writes the page header, the root command's description and grouped options, one section per
// command, and then the root footer as the exit-status section.
void WriteManPage(const CLI::App& cli, std::ostream& out) {
  out << ".\\\" The manual page of qvs-cli, written by 'qvs-cli help-man' from its help texts.\n"
      << ".TH QVS\\-CLI 1 \"\" \"qvs-cli " << QVSVersion() << "\" \"User Commands\"\n"
      << ".SH NAME\nqvs\\-cli \\- " << Roff(cli.get_description()) << "\n"
      << ".SH SYNOPSIS\n.B qvs\\-cli\n.I command\n.RI [ options ]\n.RI [ arguments ]\n.br\n"
      << ".B qvs\\-cli help\n.RI [ command ]\n.br\n.B qvs\\-cli\n.RB [ \\-h | \\-V ]\n"
      << ".SH DESCRIPTION\n";
  RoffText(out, HelpText(cli));
  out << ".SH OPTIONS\n";
  for (const CLI::Option* o : cli.get_options([](const CLI::Option* o) { return o->nonpositional(); }))
    if (!o->get_group().empty()) RoffOption(out, *o);
  out << ".SH COMMANDS\n";
  RoffText(out, "Every command takes -h, --help; 'qvs-cli help COMMAND' shows the same.");
  for (const CLI::App* c : VisibleCommands(cli)) RoffCommand(out, *c);
  out << ".SH EXIT STATUS\n";
  RoffText(out, cli.get_footer());
  out << ".SH FILES\n"
         ".TP\n.I *.qvs\nproject files (XML), made and changed with 'qvs\\-cli project'\n"
         ".TP\n.I *.kv, *.kvx\nlogger data files\n";
}

// The words that complete each command path: its commands and options, and for the project keys'
// commands the key names.
struct TCompletion {
  // Each word of the command path is preceded by a blank and the root path is "", which matches
  // how the bash loop builds $path.
  std::string Path;  // " project set"
  std::vector<std::string> Commands, Options;
  bool Keys = false;  // KEY or KEY=VALUE arguments
};

void CollectCompletions(const CLI::App& app, const std::string& path, std::vector<TCompletion>& all) {
  TCompletion c;
  c.Path = path;
  for (const CLI::App* sub : VisibleCommands(app)) c.Commands.push_back(sub->get_name());
  // Only the root is offered "help", since 'qvs-cli help COMMAND' exists only at the top level.
  if (!app.get_parent()) c.Commands.push_back("help");
  for (const CLI::Option* o : app.get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
    if (o->get_group().empty()) continue;
    for (const std::string& name : o->get_lnames()) c.Options.push_back("--" + name);
    for (const std::string& name : o->get_snames()) c.Options.push_back("-" + name);
  }
  for (const CLI::Option* p : app.get_options([](const CLI::Option* o) { return o->get_positional(); }))
    if (p->get_name(true, false).rfind("KEY", 0) == 0) c.Keys = true;
  all.push_back(c);
  // Depth-first, so every visible command path gets its own entry after its parent's.
  for (const CLI::App* sub : VisibleCommands(app)) CollectCompletions(*sub, path + " " + sub->get_name(), all);
}

std::string Words(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// The bash function rebuilds the command path from the words typed so far, keeping a word only
// when it extends a known path, so options and their values are skipped. It then offers options
// after a '-', otherwise subcommands, otherwise key names once a .qvs file has been typed.
void WriteBashCompletion(const CLI::App& cli, std::ostream& out) {
  std::vector<TCompletion> all;
  CollectCompletions(cli, "", all);
  TProjectOptions options;
  std::vector<std::string> keys;
  // The key names come from ProjectKeys with a default-constructed TProjectOptions.
  for (const TProjectKey& k : ProjectKeys(options)) keys.push_back(k.Name);

  out << "# bash completion of qvs-cli, written by 'qvs-cli help-completion' from its command tree.\n"
         "_qvs_cli() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} path= i w\n"
         "  COMPREPLY=()\n"
         "  # The words so far that name commands make the command path (\" project set\").\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    w=${COMP_WORDS[i]}\n"
         "    [[ $i -eq 1 && $w == help ]] && continue\n"
         "    case \"$path $w\" in\n";
  std::string paths;
  for (const TCompletion& c : all)
    if (!c.Path.empty()) paths += (paths.empty() ? "" : "|") + std::string("\"") + c.Path + "\"";
  out << "      " << paths
      << ") path=\"$path $w\" ;;\n"
         "    esac\n"
         "  done\n"
         "  local commands= options= keys=\n"
         "  case \"$path\" in\n";
  for (const TCompletion& c : all) {
    out << "    \"" << c.Path << "\") commands=\"" << Words(c.Commands) << "\"; options=\"" << Words(c.Options) << "\"";
    if (c.Keys) out << "; keys=1";
    out << " ;;\n";
  }
  out << "  esac\n"
         "  # After KEY= a value: files complete (bash breaks words at \"=\").\n"
         "  [[ $cur == = || ${COMP_WORDS[COMP_CWORD-1]} == = ]] && return 0\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "  elif [[ -n $commands ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
         "  elif [[ -n $keys && $cur != *=* && $cur != */* && ${COMP_WORDS[COMP_CWORD-1]} != --* ]]; then\n"
         "    # A project file comes first; keys after it.\n"
         "    local n=0\n"
         "    for ((i = 1; i < COMP_CWORD; i++)); do [[ ${COMP_WORDS[i]} == *.qvs ]] && n=1; done\n"
         "    if [[ $n -eq 1 ]]; then\n"
         "      local suffix==\n"
         "      [[ $path == \" project get\" ]] && suffix=\n"
         "      COMPREPLY=($(compgen -W \""
      << Words(keys)
      << "\" -S \"$suffix\" -- \"$cur\"))\n"
         "      [[ -n $suffix ]] && compopt -o nospace 2>/dev/null\n"
         "    fi\n"
         "  fi\n"
         "  return 0\n"
         "}\n"
         "# Files complete where no word does.\n"
         "complete -o default -o bashdefault -F _qvs_cli qvs-cli\n";
}

const char* const kExitStatusText = "Exit status: 0 written; 2 standard output could not be written.";

// Climbs to the root so that the output covers the whole command tree whichever command ran. The
// flush comes before the stream check so that buffered write failures surface as an exception
// rather than a silent success.
int Write(const CLI::App& command, TCommandIO& io, void (*write)(const CLI::App&, std::ostream&)) {
  const CLI::App* root = &command;
  while (root->get_parent()) root = root->get_parent();
  write(*root, io.Out);
  io.Out.flush();
  if (!io.Out) throw std::runtime_error("cannot write to standard output");
  return kExitOK;
}

}  // namespace

void AddDocsCommands(CLI::App& cli, TCommandIO& io) {
  CLI::App* man =
      AddCommand(cli, "help-man", "write the manual page (troff) to standard output",
                 "Writes qvs-cli's manual page, made from the help texts of every command.", kExitStatusText);
  // An empty group hides the command from the help listing, and IsHidden drops it from the manual
  // page and the completion.
  man->group("");
  SetAction(*man, io, [man, &io] { return Write(*man, io, WriteManPage); });

  CLI::App* completion =
      AddCommand(cli, "help-completion", "write the bash completion to standard output",
                 "Writes the bash completion of qvs-cli's commands, options and project keys.", kExitStatusText);
  completion->group("");
  SetAction(*completion, io, [completion, &io] { return Write(*completion, io, WriteBashCompletion); });
}

}  // namespace qvs::cli
