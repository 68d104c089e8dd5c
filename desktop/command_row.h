// The rows of the command table (commands.h): a command, its forms and their options. Apart,
// so that what lists options for help (run_options.h) need not see the whole table.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace desktop {

using Arguments = std::vector<std::string>;

// An option of one form of a command, as help lists it.
struct OptionRow {
  const char* name;     // "--size"
  const char* value;    // what follows the option ("WxH"), or null for a switch
  const char* summary;  // what it does, with its range and default
};

// One way of calling a command: its words after the command's name, and what that does.
struct CommandForm {
  const char* arguments;  // "enable NAME"; "" when the command takes only options
  const char* summary;
  // The options that may follow, each shown in brackets after the arguments; null for none.
  std::vector<OptionRow> (*options)() = nullptr;
};

struct Command {
  const char* name;
  const char* summary;  // one line for the list of commands
  std::span<const CommandForm> forms;
  int (*run)(const Arguments& args);
};

}  // namespace desktop
