/*
 * Tests readCommandLine, which turns the arguments and a path style into a CommandLine. A
 * CommandLine holds a request (run, help, version or refused), the folders, the check, quiet and
 * watch flags, an optional source root and poll interval, or a refusal with a what and a why. Each
 * parse is flattened into one string, so that a single table can state every expected outcome.
 * foldersListedIn is tested on its own: it splits a list file's text into folder names, and gives
 * no list at all for UTF-16 text.
 */
#include <gtest/gtest.h>

#include "driver/driver.h"

namespace embedgen {
namespace {

// The folders as one text: "@" before a list file's name, "|" between them.
std::string foldersOf(const CommandLine& commandLine) {
  std::string shown;
  for (const FolderArgument& folder : commandLine.folders) {
    // '|' goes only between entries, so an empty list and a list of one empty folder both show as
    // "". This is why the cases {} and {""} expect the same result.
    if (!shown.empty()) shown += '|';
    // A list-file folder gets its '@' shown again, so "@list.txt" in the table reads as it was
    // typed.
    shown += (folder.listFile ? "@" : "") + folder.text;
  }
  return shown;
}

TEST(CommandLine, WhatTheArgumentsAskFor) {
  // Reasons shared by many refusal cases below, each compared after "what: ".
  const std::string seeHelp = "embedgen --help lists the options";
  const std::string standAlone = "--help and --version stand alone on the command line";
  // The style decides whether Windows slash forms such as "/h" are options or plain folder paths.
  // "/?" asks for help under either style.
  const struct {
    std::vector<std::string> arguments;
    PathStyle style;
    Request request;
    std::string result;  // the folders, then " check", " quiet", " root=DIR", " watch" and " poll=MS";
                         // for a refusal what and why
  } cases[] = {
      {{}, PathStyle::posix, Request::run, ""},
      {{"--help"}, PathStyle::posix, Request::help, ""},
      {{"-h"}, PathStyle::posix, Request::help, ""},
      {{"-help"}, PathStyle::posix, Request::help, ""},
      {{"-?"}, PathStyle::posix, Request::help, ""},
      {{"/?"}, PathStyle::posix, Request::help, ""},
      {{"--version"}, PathStyle::posix, Request::version, ""},
      {{"-V"}, PathStyle::posix, Request::version, ""},
      {{"-v"}, PathStyle::posix, Request::version, ""},
      {{"-version"}, PathStyle::posix, Request::version, ""},
      // Windows' own forms, in any case; elsewhere they are folders.
      {{"/h"}, PathStyle::windows, Request::help, ""},
      {{"/HELP"}, PathStyle::windows, Request::help, ""},
      {{"/V"}, PathStyle::windows, Request::version, ""},
      {{"/Version"}, PathStyle::windows, Request::version, ""},
      {{"/?"}, PathStyle::windows, Request::help, ""},
      {{"/help"}, PathStyle::posix, Request::run, "/help"},
      {{"/v"}, PathStyle::posix, Request::run, "/v"},
      {{"/tmp/x", "/help"}, PathStyle::windows, Request::refused, "option /help: " + standAlone},
      // Folders and options in any order.
      {{"somefolder"}, PathStyle::posix, Request::run, "somefolder"},
      {{"a", "b c", "help"}, PathStyle::posix, Request::run, "a|b c|help"},
      {{"--check", "a", "--quiet", "b"}, PathStyle::posix, Request::run, "a|b check quiet"},
      {{"-c", "-q"}, PathStyle::posix, Request::run, " check quiet"},
      {{"-cq", "x"}, PathStyle::posix, Request::run, "x check quiet"},
      {{"-s", "src", "a"}, PathStyle::posix, Request::run, "a root=src"},
      {{"-ssrc", "a"}, PathStyle::posix, Request::run, "a root=src"},
      {{"-qs", "src", "a"}, PathStyle::posix, Request::run, "a quiet root=src"},
      {{"--source-root", "src", "a"}, PathStyle::posix, Request::run, "a root=src"},
      {{"--source-root=my src", "a"}, PathStyle::posix, Request::run, "a root=my src"},
      {{"@list.txt", "a", "@"}, PathStyle::posix, Request::run, "@list.txt|a|@"},
      // After --, every argument is a folder.
      {{"--", "-x", "--check", "@list"}, PathStyle::posix, Request::run, "-x|--check|@list"},
      {{"-q", "--", "--"}, PathStyle::posix, Request::run, "-- quiet"},
      {{""}, PathStyle::posix, Request::run, ""},  // one empty folder, refused when processed
      // Refusals.
      {{"-x"}, PathStyle::posix, Request::refused, "unknown option \"-x\": " + seeHelp},
      {{"-cx"}, PathStyle::posix, Request::refused, "unknown option \"-cx\": " + seeHelp},
      {{"--HELP"}, PathStyle::posix, Request::refused, "unknown option \"--HELP\": " + seeHelp},
      {{"-"}, PathStyle::posix, Request::refused, "unknown option \"-\": " + seeHelp},
      {{"--output=x.as"}, PathStyle::posix, Request::refused, "unknown option \"--output=x.as\": " + seeHelp},
      {{"--check=yes"}, PathStyle::posix, Request::refused, "unknown option \"--check=yes\": " + seeHelp},
      {{"-s"}, PathStyle::posix, Request::refused, "option -s: it needs the source root folder after it"},
      {{"a", "--source-root"},
       PathStyle::posix,
       Request::refused,
       "option --source-root: it needs the source root folder after it"},
      {{"--source-root="},
       PathStyle::posix,
       Request::refused,
       "option --source-root: an empty argument names no folder"},
      {{"-s", "a", "-s", "b"},
       PathStyle::posix,
       Request::refused,
       "option -s: the source root is given twice"},
      {{"--help", "folder"}, PathStyle::posix, Request::refused, "option --help: " + standAlone},
      {{"folder", "/?"}, PathStyle::posix, Request::refused, "option /?: " + standAlone},
      {{"-v", "-h"}, PathStyle::posix, Request::refused, "option -v: " + standAlone},
      {{"--version", "--version"}, PathStyle::posix, Request::refused, "option --version: " + standAlone},
      // A watch.
      {{"--watch", "a"}, PathStyle::posix, Request::run, "a watch"},
      {{"-qw", "--poll", "a"}, PathStyle::posix, Request::run, "a quiet watch poll=1000"},
      {{"-w", "--poll=250"}, PathStyle::posix, Request::run, " watch poll=250"},
      {{"--watch", "--check"},
       PathStyle::posix,
       Request::refused,
       "options --watch and --check: a watch writes the classes, a check writes nothing: give one"},
      {{"-wc"},
       PathStyle::posix,
       Request::refused,
       "options --watch and --check: a watch writes the classes, a check writes nothing: give one"},
      {{"--poll"},
       PathStyle::posix,
       Request::refused,
       "option --poll: it says how a watch finds changes: give --watch with it"},
      {{"-w", "--poll="},
       PathStyle::posix,
       Request::refused,
       "option \"--poll=\": it takes milliseconds from 1 to 86400000"},
      {{"-w", "--poll=0"},
       PathStyle::posix,
       Request::refused,
       "option \"--poll=0\": it takes milliseconds from 1 to 86400000"},
      {{"-w", "--poll=1s"},
       PathStyle::posix,
       Request::refused,
       "option \"--poll=1s\": it takes milliseconds from 1 to 86400000"},
      {{"-w", "--poll=99999999999"},
       PathStyle::posix,
       Request::refused,
       "option \"--poll=99999999999\": it takes milliseconds from 1 to 86400000"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Each argument is bracketed so that empty arguments and arguments with blanks stay visible in
    // the trace, for example {"a", "b c"} shows as "[a][b c]".
    for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
    SCOPED_TRACE(shown);
    const CommandLine commandLine = readCommandLine(c.arguments, c.style);
    EXPECT_EQ(commandLine.request, c.request);
    // The refusal must be present exactly for refused cases, and ASSERT stops this case before the
    // wrong branch below reads it.
    ASSERT_EQ(commandLine.refusal.has_value(), c.request == Request::refused);
    if (commandLine.refusal) {
      // A refusal is compared as one string, for example "option -s" + ": " + "the source root is
      // given twice".
      EXPECT_EQ(commandLine.refusal->what + ": " + commandLine.refusal->why, c.result);
    } else if (c.request == Request::run) {
      // The parts are appended in the fixed order folders, check, quiet, root, watch, poll. For
      // example, {"-qw", "--poll", "a"} gives "a" + " quiet" + " watch" + " poll=1000": a bare
      // --poll takes 1000 ms. Help and version cases check only the request and that no refusal is
      // set.
      const std::string result = foldersOf(commandLine) + (commandLine.check ? " check" : "") +
                                 (commandLine.quiet ? " quiet" : "") +
                                 (commandLine.sourceRoot ? " root=" + *commandLine.sourceRoot : "") +
                                 (commandLine.watch ? " watch" : "") +
                                 (commandLine.pollMs ? " poll=" + std::to_string(*commandLine.pollMs) : "");
      EXPECT_EQ(result, c.result);
    }
  }
}

TEST(CommandLine, FoldersListedInAFile) {
  const struct {
    std::string text;
    std::string folders;  // joined with '|', or "UTF-16"
  } cases[] = {
      {"src/world/forest\nsrc/items\n", "src/world/forest|src/items"},
      {"src\\world\\forest\r\n\r\nsrc\\items", "src\\world\\forest|src\\items"},  // as Notepad saves it
      {"\xEF\xBB\xBFsrc/items\n", "src/items"},                                   // with a byte-order mark
      {"  src/my level \t\n\tsrc/items\n", "src/my level|src/items"},             // blanks at the ends
      {"", ""},
      {"\n \r\n\n", ""},
      {std::string("\xFF\xFEs\0r\0c\0", 8), "UTF-16"},
      {"a\xEF\xBB\xBF\n", "a\xEF\xBB\xBF"},  // a mark inside a line is part of a name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No value means the text was taken for UTF-16. Only the case beginning with bytes FF FE, the
    // UTF-16 little-endian byte-order mark, expects that. It is built with an explicit length of 8
    // because its NUL bytes would end a plain literal.
    const std::optional<std::vector<std::string>> folders = foldersListedIn(c.text);
    // A missing list is shown as "UTF-16", so it compares like any joined result.
    std::string joined = folders ? "" : "UTF-16";
    // value_or makes a missing list loop over nothing, leaving "UTF-16" alone.
    for (const std::string& folder : folders.value_or(std::vector<std::string>{})) {
      // '|' only between names, so a text of blanks and line ends, which yields no folders, joins
      // to "" like the empty text.
      joined += (joined.empty() ? "" : "|") + folder;
    }
    EXPECT_EQ(joined, c.folders);
  }
}

}  // namespace
}  // namespace embedgen
