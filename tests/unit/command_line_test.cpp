#include <gtest/gtest.h>

#include "driver/driver.h"

namespace embedgen {
namespace {

TEST(CommandLine, WhatTheArgumentsAskFor) {
  const std::string noOptions = "embedgen takes no options but --help and --version";
  const std::string standAlone = "--help and --version stand alone on the command line";
  const struct {
    std::vector<std::string> arguments;
    Request request;
    std::string error;  // for Request::refused: what, then why
  } cases[] = {
      {{}, Request::run, ""},
      {{"--help"}, Request::help, ""},
      {{"-h"}, Request::help, ""},
      {{"-help"}, Request::help, ""},
      {{"-?"}, Request::help, ""},
      {{"/?"}, Request::help, ""},
      {{"--version"}, Request::version, ""},
      {{"-V"}, Request::version, ""},
      {{"-v"}, Request::version, ""},
      {{"-version"}, Request::version, ""},
      {{"somefolder"}, Request::run, ""},
      {{"a", "b c"}, Request::run, ""},
      {{"/tmp/x"}, Request::run, ""},
      {{"help"}, Request::run, ""},
      {{"-x"}, Request::refused, "unknown option -x: " + noOptions},
      {{"--HELP"}, Request::refused, "unknown option --HELP: " + noOptions},
      {{"-"}, Request::refused, "unknown option -: " + noOptions},
      {{"--"}, Request::refused, "unknown option --: " + noOptions},
      {{"--output=x.as"}, Request::refused, "unknown option --output=x.as: " + noOptions},
      {{"folder", "-o", "x.as"}, Request::refused, "unknown option -o: " + noOptions},
      {{"--help", "folder"}, Request::refused, "option --help: " + standAlone},
      {{"folder", "/?"}, Request::refused, "option /?: " + standAlone},
      {{"-v", "-h"}, Request::refused, "option -v: " + standAlone},
      {{"--version", "--version"}, Request::refused, "option --version: " + standAlone},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
    SCOPED_TRACE(shown);
    const CommandLine commandLine = readCommandLine(c.arguments);
    EXPECT_EQ(commandLine.request, c.request);
    ASSERT_EQ(commandLine.refusal.has_value(), c.request == Request::refused);
    if (commandLine.refusal) {
      EXPECT_EQ(commandLine.refusal->what + ": " + commandLine.refusal->why, c.error);
    }
    const bool runs = c.request == Request::run;
    EXPECT_EQ(commandLine.ignored, runs ? c.arguments : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace embedgen
