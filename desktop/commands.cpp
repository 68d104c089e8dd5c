// The table of `workbench` commands and what is made from it: the usage lines of the usage
// errors, the overview and each command's help. A new command or form is one row here; a new
// option of `run` is one row in run_options.cpp.
#include "desktop/commands.h"

#include <algorithm>
#include <cstring>

#include "desktop/arguments.h"
#include "desktop/run_options.h"

namespace desktop {

const char kWorkbenchVersion[] = "workbench 2.11 by the Velmora team and the Frissel team";

namespace {

// The null value makes --reference a switch, so ReadCommandWords refuses --reference=x.
std::vector<OptionRow> ScreenshotOptions() {
  return {{"--reference", nullptr, "what the desktop alone drew, without the programs"}};
}

// --seconds has no row here because it stands in the form's own text, where ShapeOf finds it;
// options in these rows are shown in brackets, as ones that may be left out.
std::vector<OptionRow> RecordOptions() {
  return {{"--fps", "F", "frames a second, 1 to 50 (10)"}};
}

// ReadCommandWords pools the options of icon's forms, so it lets --image through after `icon show`
// as well.
std::vector<OptionRow> IconCreateOptions() {
  return {{"--image", "ART", "the images, from a text picture of pen digits"},
          {"--tooltypes", "LIST", "the tool types, one a line; '#' starts a comment line"}};
}

// arguments        what that form does                                          options
constexpr CommandForm kRunForms[] = {
    {"", nullptr, desktop::RunOptionRows},
};
// A form's text is parsed as well as printed: ShapeOf in arguments.cpp takes a first word all in
// lower case as a subcommand, a word that opens with a square bracket as optional, and other words
// that aren't options or their values as required. One form here that began with a placeholder
// would switch off the subcommand check for the whole command.
constexpr CommandForm kExchangeForms[] = {
    {"list", "the brokers, one a line: name, active or inactive, title, description"},
    {"show", "opens the Exchange window on the desktop"},
    {"enable NAME", "switches broker NAME on; its program's animation starts"},
    {"disable NAME", "switches broker NAME off; its program's animation stops"},
    {"kill NAME", "tells broker NAME's program to quit"},
};
constexpr CommandForm kKeyForms[] = {
    {"DESCRIPTION", "one press and release of the key described, e.g. \"control alt w\""},
};
constexpr CommandForm kWindowForms[] = {
    {"list", "the windows, front first: id, x, y, width, height, title"},
    {"move ID X Y", "puts window ID's top-left corner at X Y, as a drag of its title bar"},
    {"front ID", "brings window ID to the front"},
    {"back ID", "sends window ID to the back"},
};
constexpr CommandForm kScreenshotForms[] = {
    {"FILE.png", "the screen as an 8-bit indexed PNG whose pixel values are pen numbers",
     ScreenshotOptions},
};
constexpr CommandForm kRecordForms[] = {
    {"FILE.gif --seconds N", "the screen as an animated GIF for N seconds, 1 to 3600",
     RecordOptions},
};
// The brackets make BUTTON optional, so `requester answer` is complete without it.
constexpr CommandForm kRequesterForms[] = {
    {"list", "the open requesters, oldest first: serial, owner's pid, title, text, buttons"},
    {"answer [BUTTON]", "clicks a button of the oldest one: 1 is the leftmost, none the rightmost"},
};
// FILE.info|PROGRAM is written without blanks because forms are split at them: with blanks around
// the bar it would count as three arguments. The shortest forms here have two words, so `icon
// show` alone is refused as too short.
constexpr CommandForm kIconForms[] = {
    {"create FILE.info", "a new tool icon; an existing file is never replaced", IconCreateOptions},
    {"show FILE.info|PROGRAM",
     "the icon's type, images and tool types; of a program (velmora, frissel) the icon it reads: "
     "your own copy, or the installed one"},
    {"set FILE.info|PROGRAM KEY[=VALUE]...",
     "replaces the first enabled entry of each KEY, or adds one after its disabled default; a "
     "bare KEY is a switch turned on. A program's keys are checked; its settings go to your own "
     "copy of its icon"},
    {"info FILE.info|PROGRAM",
     "opens the icon's Information window on the desktop, its tool types to edit"},
    {"unset FILE.info|PROGRAM KEY...",
     "removes the enabled entries of each KEY, the disabled defaults staying: the default "
     "applies; of a program, what its installed icon sets comes back"},
};
constexpr CommandForm kAutostartForms[] = {
    {"on", "starts `workbench run --root` with your session: an XDG autostart entry"},
    {"off", "removes that entry"},
};
// Empty text means that no arguments are taken, so `quit now` is refused. PrintCommandHelp makes
// no row for such a form, so the null summary isn't read.
constexpr CommandForm kQuitForms[] = {
    {"", nullptr},
};
constexpr CommandForm kHelpForms[] = {
    {"[COMMAND]", "the list of commands, or one command's arguments and options"},
};

// name          summary                                                 forms    handler
constexpr Command kCommands[] = {
    {"run", "the desktop itself: the Workbench screen in a window, or headless", kRunForms,
     RunDesktop},
    {"exchange", "the Exchange: the brokers, and its commands to one of them (any letter case)",
     kExchangeForms, RunExchangeCommand},
    {"key", "a key press, as the programs' hotkeys see one", kKeyForms, RunKeyCommand},
    {"window", "the windows, and moving and restacking them as the mouse does", kWindowForms,
     RunWindowCommand},
    {"screenshot", "a picture of the screen", kScreenshotForms, RunScreenshotCommand},
    {"record", "a recording of the screen; Ctrl-C ends it early, keeping what was recorded",
     kRecordForms, RunRecordCommand},
    {"requester", "the open requesters, and a click on one", kRequesterForms, RunRequesterCommand},
    {"icon", "icon files and their tool types, the programs' settings", kIconForms, RunIconCommand},
    {"autostart", "the desktop on your own X11 desktop at each login, or not", kAutostartForms,
     RunAutostartCommand},
    {"quit", "sends Kill to every broker, waits for the programs and ends the desktop", kQuitForms,
     RunQuitCommand},
    {"help", "this overview, or the help of one command", kHelpForms, RunHelpCommand},
};

// "enable NAME", or "create FILE.info [--image ART] [--tooltypes LIST]".
std::string FormWords(const CommandForm& form) {
  std::string words = form.arguments;
  if (form.options == nullptr) return words;
  for (const OptionRow& option : form.options()) {
    // A form with no arguments, such as run's, starts at its first bracket, without a leading
    // blank.
    if (!words.empty()) words += ' ';
    words += std::string("[") + option.name;
    if (option.value != nullptr) words += std::string(" ") + option.value;
    words += ']';
  }
  return words;
}

std::string OptionWords(const OptionRow& option) {
  std::string words = option.name;
  if (option.value != nullptr) words += std::string(" ") + option.value;
  return words;
}

std::string FormLine(const Command& command, const CommandForm& form) {
  const std::string words = FormWords(form);
  return std::string("workbench ") + command.name + (words.empty() ? "" : " " + words);
}

// Rows of a label and its summary, the summaries in one column and wrapped to fit 80 columns; a
// label too long for the column has its summary on the next line.
class TwoColumns {
 public:
  void Add(std::string label, const char* summary) {
    rows_.push_back({std::move(label), summary != nullptr ? summary : ""});
  }
  bool empty() const { return rows_.empty(); }
  void Print(std::FILE* out) const {
    constexpr size_t kWidestLabel = 30;
    size_t column = 0;
    for (const Row& row : rows_) {
      // Labels over 30 characters don't widen the column, so one long form doesn't push every
      // summary to the right. If no label is short enough, the column is just the gap of 2.
      if (row.label.size() <= kWidestLabel) column = std::max(column, row.label.size());
    }
    column += 2;
    for (const Row& row : rows_) {
      std::string line = row.label;
      // True only for labels over 30: with a widest short label of 12 the column is 14, and 12 + 2
      // still fits. The long label gets its own line, and the emptied one is padded below to
      // indent the summary.
      if (line.size() + 2 > column) {
        std::fprintf(out, "%s\n", line.c_str());
        line.clear();
      }
      line.resize(column, ' ');
      PrintWrapped(out, line, row.summary, column);
    }
  }

 private:
  struct Row {
    std::string label;
    std::string summary;
  };

  static void PrintWrapped(std::FILE* out, std::string line, const std::string& text,
                           size_t column) {
    // The column is at most 32, the widest label and the gap, so the unsigned subtraction below
    // can't wrap round.
    constexpr size_t kLineWidth = 80;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.size();
      if (column + (end - start) > kLineWidth) {
        // With the column at 14 there is room for 66 characters. The search begins at start + 66,
        // one past them, because the blank itself isn't printed and a piece of exactly 66 still
        // fits.
        const size_t space = text.rfind(' ', start + (kLineWidth - column));
        // With no blank to break at, end stays at the end of the text and the rest goes out on one
        // longer line. Requiring space > start also makes each round move forward, so the loop
        // ends.
        if (space != std::string::npos && space > start) end = space;
      }
      line += text.substr(start, end - start);
      std::fprintf(out, "%s\n", line.c_str());
      line.assign(column, ' ');
      start = end < text.size() ? end + 1 : end;
    }
    // The loop prints nothing for an empty summary, so the label is printed here.
    if (text.empty()) std::fprintf(out, "%s\n", line.c_str());
  }

  std::vector<Row> rows_;
};

// A summary as a sentence of its own.
std::string Sentence(const char* summary) {
  std::string sentence = summary;
  // Only a to z is changed, so a summary that begins with a capital stays as it is. The table's
  // summaries carry no full stop because one is added here.
  if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] -= 'a' - 'A';
  return sentence + ".";
}

constexpr const char* kAbout =
    "The desktop on which Velmora and Frissel run, and the tools that act on a running one.\n"
    "Every command acts on the desktop named by the WORKBENCH environment variable (default:\n"
    "\"default\"), so several desktops can run side by side.\n";

}  // namespace

// The span views a static table, so it and the pointers from FindCommand stay valid for the whole
// run.
std::span<const Command> Commands() {
  return kCommands;
}

// The match is exact, letter case included, and an unknown name gives null, which UsageError and
// RunHelpCommand both test for.
const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

// Only the first form carries the command's name: window gives "workbench window list | move ID X
// Y | front ID | back ID".
std::string UsageLine(const Command& command) {
  std::string line;
  for (const CommandForm& form : command.forms) {
    if (line.empty()) {
      line = FormLine(command, form);
    } else {
      line += " | " + FormWords(form);
    }
  }
  return line;
}

// Returns 2 where Failure returns 1, so a caller can tell the two kinds of error apart. An empty
// problem, as ReadCommandWords leaves for too few arguments, prints the usage alone; a name that
// isn't in the table has no usage to print.
int UsageError(std::string_view commandName, const std::string& problem) {
  const Command* command = FindCommand(commandName);
  const std::string usage = command != nullptr ? "usage: " + UsageLine(*command) : "";
  // A string_view need not end in a null character, which %s relies on, hence the copy.
  const std::string name(commandName);
  if (problem.empty()) {
    std::fprintf(stderr, "workbench %s: %s\n", name.c_str(), usage.c_str());
  } else {
    std::fprintf(stderr, "workbench %s: %s; %s\n", name.c_str(), problem.c_str(), usage.c_str());
  }
  return 2;
}

void Note(std::string_view commandName, const std::string& line) {
  const std::string name(commandName);
  std::fprintf(stderr, "workbench %s: %s\n", name.c_str(), line.c_str());
}

int Failure(std::string_view commandName, const std::string& problem) {
  Note(commandName, problem);
  return 1;
}

void PrintOverview(std::FILE* out) {
  std::fprintf(out,
               "usage: workbench COMMAND [ARGUMENTS]\n"
               "       workbench --help | --version\n\n%s\ncommands:\n",
               kAbout);
  TwoColumns rows;
  for (const Command& command : kCommands)
    rows.Add(std::string("  ") + command.name, command.summary);
  rows.Print(out);
  std::fprintf(out, "\n'workbench help COMMAND' shows a command's arguments and options.\n");
}

void PrintCommandHelp(std::FILE* out, const Command& command) {
  const char* lead = "usage: ";
  for (const CommandForm& form : command.forms) {
    std::fprintf(out, "%s%s\n", lead, FormLine(command, form).c_str());
    // Seven blanks, the width of "usage: ", line the further forms up under the first.
    lead = "       ";
  }
  std::fprintf(out, "\n%s\n", Sentence(command.summary).c_str());
  TwoColumns rows;
  for (const CommandForm& form : command.forms) {
    // A form without arguments gets no row of its own, so its options, as run's, are indented by 2
    // instead of by 6 under a label.
    const bool labelled = form.arguments[0] != '\0';
    if (labelled) rows.Add(std::string("  ") + form.arguments, form.summary);
    if (form.options == nullptr) continue;
    for (const OptionRow& option : form.options()) {
      rows.Add((labelled ? "      " : "  ") + OptionWords(option), option.summary);
    }
  }
  // The help of quit has no rows, so it ends with the summary sentence and no blank line follows.
  if (!rows.empty()) {
    std::fprintf(out, "\n");
    rows.Print(out);
  }
}

int RunHelpCommand(const Arguments& args) {
  if (args.empty()) {
    PrintOverview(stdout);
    return 0;
  }
  if (args.size() > 1) return UsageError("help", "one command at a time");
  const Command* command = FindCommand(args[0]);
  if (command == nullptr) {
    // The names are gathered just for the hint: a mistyped command is answered with the nearest
    // one, if any, and UsageError's 2.
    std::vector<std::string> names;
    for (const Command& known : kCommands) names.push_back(known.name);
    return UsageError("help", "no command " + desktop::QuotedWithNearest(args[0], names));
  }
  PrintCommandHelp(stdout, *command);
  return 0;
}

}  // namespace desktop
