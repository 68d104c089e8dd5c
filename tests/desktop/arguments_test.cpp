// A command's words in the GNU forms, against commands shaped as workbench's are: options with
// and without values, subcommands, and an option the form names itself.
#include "desktop/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace desktop {
namespace {

std::vector<OptionRow> SizeAndSwitch() {
  return {{"--size", "WxH", "the size"}, {"--headless", nullptr, "no window"}};
}
std::vector<OptionRow> Fps() {
  return {{"--fps", "F", "frames a second"}};
}

int Run(const Arguments&) {
  return 0;
}

constexpr CommandForm kRunForms[] = {{"", nullptr, SizeAndSwitch}};
constexpr CommandForm kExchangeForms[] = {{"list", "the brokers"}, {"enable NAME", "on"}};
constexpr CommandForm kRecordForms[] = {{"FILE.gif --seconds N", "a recording", Fps}};
constexpr CommandForm kHelpForms[] = {{"[COMMAND]", "help"}};
const Command kRun = {"run", "the desktop", kRunForms, Run};
const Command kExchange = {"exchange", "the Exchange", kExchangeForms, Run};
const Command kRecord = {"record", "a recording", kRecordForms, Run};
const Command kHelp = {"help", "help", kHelpForms, Run};

struct Case {
  const Command& command;
  Arguments args;
  Arguments words = {};      // what the handler gets, when read
  std::string problem = "";  // else the usage error's problem, starting so
  bool help = false;
};

TEST(ReadCommandWords, GnuFormsMadePlainAndMistakesNamed) {
  const Case cases[] = {
      // Values after '=' or as the next word; arguments first, then the options in their order.
      {kRun, {"--size=320x200", "--headless"}, {"--size", "320x200", "--headless"}},
      {kRun, {"--size", "--headless"}, {"--size", "--headless"}},  // a value as it stands
      {kRecord, {"--fps=5", "x.gif", "--seconds", "3"}, {"x.gif", "--fps", "5", "--seconds", "3"}},
      {kRecord, {"x.gif", "--seconds=", "--fps", "5"}, {"x.gif", "--seconds", "", "--fps", "5"}},
      // "--" ends the options; words of one dash are arguments.
      {kRecord, {"--seconds", "1", "--", "--x.gif"}, {"--x.gif", "--seconds", "1"}},
      {kRecord, {"-x.gif", "--seconds", "1"}, {"-x.gif", "--seconds", "1"}},
      {kExchange, {"enable", "--", "-odd"}, {"enable", "-odd"}},
      {kRun, {"--"}, {}},
      // --help anywhere before "--" wins, whatever else is wrong.
      {kRun, {"--headless", "--help"}, {}, "", true},
      {kRun, {"--bogus", "-h"}, {}, "", true},
      {kExchange, {"nonsense", "--help"}, {}, "", true},
      {kRecord, {"--", "--help"}, {"--help"}},  // after "--", a file of that name
      // Mistakes, each named with the nearest known name.
      {kRun, {"--sise", "3x3"}, {}, "unknown option '--sise' (did you mean '--size'?)"},
      {kRun, {"--hepl"}, {}, "unknown option '--hepl' (did you mean '--help'?)"},
      {kRun, {"--fast"}, {}, "unknown option '--fast'"},
      {kRun, {"--headless=yes"}, {}, "--headless takes no value"},
      {kRun, {"--size"}, {}, "--size needs a value"},
      {kRun, {"--size", "--"}, {}, "--size needs a value"},
      {kRun, {"now"}, {}, "unexpected argument 'now'"},
      {kExchange,
       {"enabel", "Velmora"},
       {},
       "unknown subcommand 'enabel' (did you mean 'enable'?)"},
      {kExchange, {"restart"}, {}, "unknown subcommand 'restart'"},
      {kExchange, {}, {}, "usage"},
      {kRecord, {"--seconds", "3"}, {}, "usage"},
      // A form's bracketed argument may be left out; a placeholder is no subcommand.
      {kHelp, {}, {}},
      {kHelp, {"rnu"}, {"rnu"}},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& arg : c.args) words += " " + arg;
    desktop::CommandWords read;
    std::string problem = "usage";  // stays when the usage alone says what is wrong
    const bool ok = desktop::ReadCommandWords(c.command, c.args, &read, &problem);
    if (c.problem.empty()) {
      EXPECT_TRUE(ok) << c.command.name << words << ": " << problem;
      EXPECT_EQ(read.help, c.help) << c.command.name << words;
      if (!c.help) {
        EXPECT_EQ(read.words, c.words) << c.command.name << words;
      }
    } else {
      EXPECT_FALSE(ok) << c.command.name << words;
      if (c.problem == "usage") {
        EXPECT_EQ(problem, "") << c.command.name << words;
      } else {
        EXPECT_EQ(problem, c.problem) << c.command.name << words;
      }
    }
  }
}

}  // namespace
}  // namespace desktop
