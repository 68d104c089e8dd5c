// The build's generator of the texts made from the tool type tables:
//   tool_type_docs icon PROGRAM FILE            the build icon's tool type list
//   tool_type_docs keys PROGRAM FILE            the keys and how each value is read
//   tool_type_docs man PROGRAM TEMPLATE FILE    a manual page, its @TOOL_TYPES@ line replaced
//   tool_type_docs readme                       the README's option tables, to paste
// A file is rewritten only when its text changes, so that an unchanged table remakes no icon
// (the build's icons may hold the user's settings).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "shell/identity.h"
#include "shell/tool_type_docs.h"

namespace {

constexpr const char* kUsage =
    "usage: tool_type_docs icon PROGRAM FILE | keys PROGRAM FILE | man PROGRAM TEMPLATE FILE | "
    "readme\n";
constexpr const char* kPlaceholder = "@TOOL_TYPES@";

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream buffer;
  buffer << file.rdbuf();
  text = buffer.str();
  return true;
}

int WriteIfChanged(const std::string& path, const std::string& text) {
  std::string old;
  if (ReadText(path, old) && old == text) return 0;
  const std::string temporary = path + ".new";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) {
      std::cerr << "tool_type_docs: cannot write " << temporary << "\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::cerr << "tool_type_docs: cannot replace " << path << "\n";
    return 1;
  }
  return 0;
}

int ManPage(const ProgramIdentity& identity, const std::string& templatePath,
            const std::string& outPath) {
  std::string page;
  if (!ReadText(templatePath, page)) {
    std::cerr << "tool_type_docs: cannot read " << templatePath << "\n";
    return 1;
  }
  const std::string line = std::string(kPlaceholder) + "\n";
  const size_t at = page.find(line);
  if (at == std::string::npos) {
    std::cerr << "tool_type_docs: " << templatePath << " has no " << kPlaceholder << " line\n";
    return 1;
  }
  page.replace(at, line.size(), ManToolList(identity));
  return WriteIfChanged(outPath, page);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "readme" && argc == 2) {
    for (const ProgramIdentity* identity : {&kVelmoraIdentity, &kFrisselIdentity}) {
      std::cout << "### " << identity->name << "\n\n" << MarkdownToolTable(*identity) << "\n";
    }
    return 0;
  }
  const ProgramIdentity* identity = argc > 2 ? FindProgramIdentity(argv[2]) : nullptr;
  if (identity != nullptr && mode == "icon" && argc == 4) {
    return WriteIfChanged(argv[3], BuildIconToolTypes(*identity));
  }
  if (identity != nullptr && mode == "keys" && argc == 4) {
    return WriteIfChanged(argv[3], KeyKindList(*identity));
  }
  if (identity != nullptr && mode == "man" && argc == 5)
    return ManPage(*identity, argv[3], argv[4]);
  std::cerr << kUsage;
  return 2;
}
