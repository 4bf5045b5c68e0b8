#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "util/failure.h"

namespace embedgen {

// The last two components of the working directory's path.
struct PathSplit {
  std::string parentName;
  std::string dirName;
};

// Splits at '/' and '\' alike, whatever the platform.
PathSplit splitWorkDir(std::string workDir);

// Whether a backslash belongs to a folder's name, as on POSIX, or separates folders.
enum class PathStyle { posix, windows };

#ifdef _WIN32
inline constexpr PathStyle nativePathStyle = PathStyle::windows;
#else
inline constexpr PathStyle nativePathStyle = PathStyle::posix;
#endif

// Why splitWorkDir would give names that are not the folder and its parent, if
// it would: a backslash inside either name on POSIX, where the split still cuts
// at it, or a folder with no parent folder (a root, or directly below one).
std::optional<Failure> splitProblem(const std::string& workDir, PathStyle style);

// "x" and the folder name with its first letter in ASCII upper case.
std::string classNameOf(std::string dirName);

// The class file's path, in the parent folder.
std::string outputPathOf(std::string className);

// codePageRefusal for every file name the class would embed.
std::vector<Failure> codePageRefusals(unsigned codePage, const AssetCatalogue& catalogue);

// What the command line asks for. Only the working directory says what to
// process, so the run takes no arguments: the forms of help and version stand
// alone, any other option is refused, and other arguments are ignored.
enum class Request { run, help, version, refused };

struct CommandLine {
  Request request = Request::run;
  std::optional<Failure> refusal;    // for Request::refused
  std::vector<std::string> ignored;  // the arguments a run goes on without
};

CommandLine readCommandLine(std::vector<std::string> arguments);

// What --help and --version print.
std::string usageText();
std::string versionText();

// The whole run, given the arguments after the program's name; returns the
// process's exit status.
int runGenerator(std::vector<std::string> arguments);

}  // namespace embedgen
