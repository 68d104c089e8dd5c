// The subcommands of `workbench`. Each takes the words after its name and returns the exit
// code; on failure it has written one line to standard error.
#pragma once

#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

int RunDesktop(const Arguments& args);          // run: the desktop itself (run.cpp)
int RunIconCommand(const Arguments& args);      // icon create|show|set (icon_command.cpp)
int RunExchangeCommand(const Arguments& args);  // exchange list|enable|disable|kill
int RunKeyCommand(const Arguments& args);       // key DESCRIPTION
int RunWindowCommand(const Arguments& args);    // window list|move|front|back
int RunScreenshotCommand(const Arguments& args);
int RunRecordCommand(const Arguments& args);
int RunRequesterCommand(const Arguments& args);  // requester list|answer
int RunQuitCommand(const Arguments& args);
