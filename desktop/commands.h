// The commands of `workbench`, in one table (commands.cpp) from which main() dispatches and
// every usage line and help text is made. Each handler takes the words after its name and
// returns the exit code: 0 done, 1 failed, 2 a usage error; on either error it has written one
// line to standard error.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "desktop/command_row.h"

namespace desktop {

// Every command, in the order help lists them.
std::span<const Command> Commands();
// The command of that name, or null.
const Command* FindCommand(std::string_view name);

// "workbench exchange list | enable NAME | ..." for the command of that name.
std::string UsageLine(const Command& command);
// Writes "workbench NAME: PROBLEM; usage: ..." (or without the problem) to standard error and
// returns 2, the exit code of a usage error.
int UsageError(std::string_view commandName, const std::string& problem = "");
// Writes "workbench NAME: PROBLEM" to standard error and returns 1, the exit code of a failure:
// for the line that ends a command.
int Failure(std::string_view commandName, const std::string& problem);
// Writes "workbench NAME: LINE" to standard error: a line about a command that goes on (a note,
// a warning), in the same form as a failure's.
void Note(std::string_view commandName, const std::string& line);

// The overview (usage, every command with its summary), and one command's help.
void PrintOverview(std::FILE* out);
void PrintCommandHelp(std::FILE* out, const Command& command);

// The version line of `workbench --version`.
extern const char kWorkbenchVersion[];

// The handlers.
int RunDesktop(const Arguments& args);               // run.cpp
int RunIconCommand(const Arguments& args);           // tools/icon_command.cpp
int ShowIconInformation(const std::string& target);  // tools/tools.cpp: `icon info`
// `exchange show` and `icon info` for a desktop without a window of its own (--root, --headless):
// the window in a small window of this process, acting on that desktop (settings_window.cpp).
// target: "" for the Exchange, else the icon whose Information opens.
int RunSettingsWindow(const std::string& target);
int RunAutostartCommand(const Arguments& args);  // tools/autostart_command.cpp
int RunExchangeCommand(const Arguments& args);   // tools/tools.cpp, as are the rest
int RunKeyCommand(const Arguments& args);
int RunWindowCommand(const Arguments& args);
int RunScreenshotCommand(const Arguments& args);
int RunRecordCommand(const Arguments& args);
int RunRequesterCommand(const Arguments& args);
int RunQuitCommand(const Arguments& args);
int RunHelpCommand(const Arguments& args);  // commands.cpp

}  // namespace desktop
