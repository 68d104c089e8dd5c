// The "did you mean" of a mistyped command or option.
#include "platform/host/nearest_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NearestName, OneMistakeInAShortNameTwoInALongOneOrABeginning) {
  const std::vector<std::string> commands = {"run",    "exchange",  "key",  "window",
                                             "record", "requester", "quit", "help"};
  const std::vector<std::string> options = {"--help", "--size", "--scale", "--startup",
                                            "--no-shared-pens"};
  struct Case {
    const char* word;
    const std::vector<std::string>& names;
    const char* nearest;  // "" for none
  };
  const Case cases[] = {
      {"rnu", commands, "run"},            // two letters swapped
      {"RUN", commands, "run"},            // letter case
      {"ru", commands, "run"},             // one left out
      {"exchnage", commands, "exchange"},  // a swap in a long name
      {"exchnge", commands, "exchange"},   // one left out
      {"windwo", commands, "window"},
      {"requestr", commands, "requester"},  // nearer than record
      {"rcord", commands, "record"},
      {"exch", commands, "exchange"},  // the only name it begins
      {"re", commands, ""},            // begins two: record, requester
      {"xyz", commands, ""},           // too far from "key"
      {"frobnicate", commands, ""},
      {"--sise", options, "--size"},
      {"-size", options, "--size"},
      {"--scael", options, "--scale"},  // nearer than --size
      {"--no-shared", options, "--no-shared-pens"},
      {"--", options, ""},  // begins every option: none
      {"--hlep", options, "--help"},
      {"--fast", options, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::NearestName(c.word, c.names), c.nearest) << c.word;
  }
  EXPECT_EQ(host::NearestName("run", {}), "");
}

}  // namespace
