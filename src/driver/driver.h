#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/platform.h"
#include "util/failure.h"
#include "util/path.h"

namespace embedgen {

// "x" and the folder name with its first letter in ASCII upper case, made as
// a variable name is (appendVariableName).
std::string classNameOf(std::string dirName);

// The class file's path in the parent folder, whose path is parentPath.
std::string outputPathOf(std::string parentPath, std::string className);

// The source root that a folder run without one most likely lies in: a
// source-path of the nearest asconfig.json at or above the folder's parent
// (the file the VS Code ActionScript extension and asconfigc read), or else the
// nearest folder named src at or above the parent, up to the project's root (a
// folder holding asconfig.json, .git or a src of its own). A full path, or nothing.
std::optional<std::string> likelySourceRoot(const std::string& folder);

// The entries of "compilerOptions"."source-path" in an asconfig.json's text,
// read as JSON with comments, as asconfigc reads it; `problem` says why the
// text cannot be read so.
struct SourcePaths {
  std::vector<std::string> paths;
  std::optional<std::string> problem;
};
SourcePaths sourcePathsIn(std::string_view asconfig);

// A source-path entry as the compiler takes it from the folder `base` of its
// asconfig.json: by its names alone, a link not followed back.
std::string sourcePathFrom(const std::string& base, const std::string& path);

// What the command line asks for: the forms of help and version stand alone;
// a run takes options and the folders to process.
enum class Request { run, help, version, refused };

struct FolderArgument {
  std::string text;
  bool listFile = false;  // @FILE: the folders are FILE's lines
};

struct CommandLine {
  Request request = Request::run;
  std::optional<Failure> refusal;  // for Request::refused
  std::vector<FolderArgument> folders;
  bool check = false;  // compare the class files, write nothing
  bool quiet = false;  // no trace, and no line for a class up to date
  std::optional<std::string> sourceRoot;
  bool watch = false;              // keep the classes current until ended
  std::optional<unsigned> pollMs;  // with watch: poll every folder this often
};

// Windows' own forms of help and version (/h, /version, ...) answer only in
// PathStyle::windows; elsewhere they are paths.
CommandLine readCommandLine(std::vector<std::string> arguments, PathStyle style = nativePathStyle);

// The folders that a list file (@FILE) names, one per line: LF or CR LF line
// ends; a UTF-8 byte-order mark at its start (as Windows editors save text),
// blanks at either end of a line and empty lines are left out. Nothing when
// the text is UTF-16, which names no folder that the system would find.
std::optional<std::vector<std::string>> foldersListedIn(std::string_view text);

// What --help and --version print.
std::string usageText();
std::string versionText();

// The whole run, given the arguments after the program's name; returns the
// process's exit status.
int runGenerator(std::vector<std::string> arguments);

}  // namespace embedgen
