// A command's words in the usual GNU forms, made plain before its handler sees them: an option's
// value after '=' (--size=800x600) or as the next word, "--" ending the options, --help or -h
// anywhere among the options asking for the command's help, and an unknown option or
// subcommand refused with the nearest known one ("did you mean 'enable'?"). The options and
// subcommands are the command table's own (command_row.h).
#pragma once

#include <string>
#include <vector>

#include "desktop/command_row.h"

namespace desktop {

struct CommandWords {
  // The arguments in order, then each option given, as its name and (for one that takes a
  // value) the value as the next word: the order every handler reads.
  Arguments words;
  bool help = false;  // --help or -h came before any "--"
};

// False, with *problem saying what is wrong for a usage error ("" when the usage alone says
// it), for an unknown option or subcommand, an option's value missing or given to a switch,
// too few arguments for any of the command's forms, or one for a command that takes none.
bool ReadCommandWords(const Command& command, const Arguments& args, CommandWords* read,
                      std::string* problem);

// "'rnu' (did you mean 'run'?)", or "'frobnicate'" when no name is near: a mistyped word as a
// usage error names it.
std::string QuotedWithNearest(const std::string& word, const std::vector<std::string>& names);

}  // namespace desktop
