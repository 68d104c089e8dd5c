/*
 * Checks a command's words against the forms in its table row and sorts them into arguments and
 * options. ShapeOf parses the forms' help text into the options, subcommands and argument count it
 * implies, first for one form and then pooled over the command. ReadCommandWords works from the
 * pooled shape and doesn't work out which form is meant, so an option of one form passes with the
 * others too. A request for help is looked for before anything is checked.
 */
#include "desktop/arguments.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/host/nearest_name.h"

namespace desktop {
namespace {

struct KnownOption {
  std::string name;  // "--size"
  bool takesValue;
};

std::vector<std::string> Split(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Tells a form's literal words from its placeholders: "enable" is literal, while "NAME",
// "FILE.png" and "[BUTTON]" are not, since one character outside lower case is enough. The cast is
// needed because islower is undefined for negative values.
bool IsLowerWord(const std::string& word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::islower(static_cast<unsigned char>(c)) != 0;
  });
}

// A form's words: an option it names itself, as record's "--seconds N", takes the next word
// when that is a placeholder; an argument in brackets may be left out.
struct FormShape {
  std::vector<KnownOption> options;
  std::string subcommand;  // the literal first word, as "enable" of "enable NAME"; "" for none
  size_t required = 0;     // the arguments it cannot do without
};

FormShape ShapeOf(const CommandForm& form) {
  FormShape shape;
  const std::vector<std::string> words = Split(form.arguments);
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i].starts_with("--")) {
      // In "FILE.gif --seconds N" the word after --seconds is N, so the option takes a value and N
      // is skipped below; the form then requires 1 argument, not 2.
      const bool value = i + 1 < words.size() && !IsLowerWord(words[i + 1]);
      shape.options.push_back({words[i], value});
      i += value ? 1 : 0;
    } else if (!words[i].starts_with('[')) {
      ++shape.required;
    }
  }
  if (!words.empty() && IsLowerWord(words[0])) shape.subcommand = words[0];
  if (form.options != nullptr) {
    for (const OptionRow& row : form.options()) shape.options.push_back({row.name, !!row.value});
  }
  return shape;
}

// What the command's forms allow together.
struct CommandShape {
  std::vector<KnownOption> options;
  std::vector<std::string> subcommands;  // empty unless every form begins with one
  size_t required = SIZE_MAX;            // the fewest arguments of any form
  bool takesArguments = false;
};

CommandShape ShapeOf(const Command& command) {
  CommandShape shape;
  bool everyFormHasASubcommand = true;
  for (const CommandForm& form : command.forms) {
    const FormShape formShape = ShapeOf(form);
    for (const KnownOption& option : formShape.options) {
      const auto same = [&](const KnownOption& known) { return known.name == option.name; };
      // Where two forms name the same option, the first one's takesValue stands.
      if (std::none_of(shape.options.begin(), shape.options.end(), same)) {
        shape.options.push_back(option);
      }
    }
    everyFormHasASubcommand = everyFormHasASubcommand && !formShape.subcommand.empty();
    if (std::find(shape.subcommands.begin(), shape.subcommands.end(), formShape.subcommand) ==
        shape.subcommands.end()) {
      shape.subcommands.push_back(formShape.subcommand);
    }
    // The forms of window need 1, 4, 2 and 2 words, so the command needs 1, and `window move`
    // alone gets past this count.
    shape.required = std::min(shape.required, formShape.required);
    shape.takesArguments = shape.takesArguments || form.arguments[0] != '\0';
  }
  if (!everyFormHasASubcommand) shape.subcommands.clear();
  if (shape.required == SIZE_MAX) shape.required = 0;
  return shape;
}

bool IsHelp(const std::string& word) {
  return word == "--help" || word == "-h";
}

}  // namespace

std::string QuotedWithNearest(const std::string& word, const std::vector<std::string>& names) {
  const std::string nearest = host::NearestName(word, names);
  return "'" + word + "'" + (nearest.empty() ? "" : " (did you mean '" + nearest + "'?)");
}

bool ReadCommandWords(const Command& command, const Arguments& args, CommandWords* read,
                      std::string* problem) {
  const auto end = std::find(args.begin(), args.end(), "--");
  // --help counts even where it stands as an option's value, and the other words are then neither
  // checked nor stored.
  read->help = std::any_of(args.begin(), end, IsHelp);
  if (read->help) return true;

  const CommandShape shape = ShapeOf(command);
  Arguments arguments, options;
  for (auto word = args.begin(); word != args.end(); ++word) {
    // A lone "-" and words of one dash (-10, -x.png) are arguments, as is all after "--".
    if (word > end || !word->starts_with("--")) {
      arguments.push_back(*word);
      continue;
    }
    // The first "--" is dropped; a second one lies past end and was kept above as an argument.
    if (word == end) continue;
    const size_t equals = word->find('=');
    const std::string name = word->substr(0, equals);
    const auto known = std::find_if(shape.options.begin(), shape.options.end(),
                                    [&](const KnownOption& option) { return option.name == name; });
    if (known == shape.options.end()) {
      std::vector<std::string> names = {"--help"};
      for (const KnownOption& option : shape.options) names.push_back(option.name);
      *problem = "unknown option " + QuotedWithNearest(name, names);
      return false;
    }
    // The bare name goes in before its value, so --size=800x600 and --size 800x600 both become the
    // two words --size and 800x600.
    options.push_back(name);
    if (!known->takesValue && equals != std::string::npos) {
      *problem = name + " takes no value";
      return false;
    }
    if (!known->takesValue) continue;
    if (equals != std::string::npos) {
      // Only the first '=' splits the word, so a value may contain others, and --size= gives an
      // empty value.
      options.push_back(word->substr(equals + 1));
    } else if (word + 1 != args.end() && word + 1 != end) {
      // Moving the iterator on keeps the value from being read again as a word of its own. It is
      // taken even if it begins with dashes, except for the "--" that ends the options.
      options.push_back(*++word);
    } else {
      *problem = name + " needs a value";
      return false;
    }
  }

  if (!shape.subcommands.empty() && !arguments.empty() &&
      std::find(shape.subcommands.begin(), shape.subcommands.end(), arguments[0]) ==
          shape.subcommands.end()) {
    *problem = "unknown subcommand " + QuotedWithNearest(arguments[0], shape.subcommands);
    return false;
  }
  if (!shape.takesArguments && !arguments.empty()) {
    *problem = "unexpected argument '" + arguments[0] + "'";
    return false;
  }
  if (arguments.size() < shape.required) {
    // An empty problem makes UsageError print the usage line alone.
    problem->clear();
    return false;
  }
  read->words = std::move(arguments);
  read->words.insert(read->words.end(), options.begin(), options.end());
  return true;
}

}  // namespace desktop
