#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "classgen/classgen.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "util/utf8.h"

namespace embedgen {

namespace {

// A name may hold any byte; keep the terminal safe from the ones it acts on:
// controls of either range, bytes that are no UTF-8 (an 8-bit terminal takes
// 0x9B for a control) and the line separators. Each is spelled as its bytes.
std::string printable(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t begin = at;
    const char32_t c = nextCodePoint(text, at);
    const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == notUtf8;
    if (!control) {
      out.append(text, begin, at - begin);
      continue;
    }
    for (std::size_t i = begin; i < at; ++i) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += escaped;
    }
  }
  return out;
}

void print(const char* level, const Failure& failure) {
  std::fprintf(stderr, "embedgen: %s: %s: %s\n", level, printable(failure.what).c_str(),
               printable(failure.why).c_str());
}

void printError(const Failure& failure) { print("error", failure); }

void report(const char* level, const Failure& failure) {
  std::fflush(stdout);  // keep the trace and the error in the order they happened
  print(level, failure);
}

void reportError(const Failure& failure) { report("error", failure); }

int fail(const Failure& failure) {
  reportError(failure);
  return 1;
}

Failure traceFailure(int error) { return {"cannot write the trace", errorText(error)}; }

// Only the trace's last line was lost: the class file is written. Not 2,
// ENOENT, which a working folder removed under the run gives as its status.
constexpr int classWrittenTraceLost = 3;

// Prints the answer to --help or --version.
int answer(bool outputOpen, const std::string& text, const char* what) {
  const std::string failed = std::string("cannot write the ") + what;
  if (!outputOpen) return fail({failed, errorText(EBADF)});
  std::fputs(text.c_str(), stdout);
  if (const int error = flushStandardOutput()) return fail({failed, errorText(error)});
  return 0;
}

void warnIgnored(const std::vector<std::string>& ignored) {
  std::string list;
  for (const std::string& argument : ignored) {
    if (&argument != &ignored.front()) list += ' ';
    list += argument.empty() ? "\"\"" : argument;  // an unset variable in a script: seen, not lost
  }
  report("warning", {"arguments are ignored (" + list + ")", "embedgen works on the current folder"});
}

// Everything after the working directory is known; returns the exit status.
int generateIn(const std::string& workDir, unsigned codePage) {
  const PathSplit split = splitWorkDir(workDir);
  const ClassNames names{split.dirName, split.parentName, classNameOf(split.dirName)};
  const std::string outputPath = outputPathOf(names.className);
  // Checked before the first line, so that a class file appended to keeps its text.
  if (isStandardOutput(outputPath)) {
    return fail({"standard output is the class file " + quoted(outputPath), "send the trace elsewhere"});
  }
  std::printf("The current working directory is %s \n", workDir.c_str());

  const ScanResult scan = scanAssets(workDir);
  if (scan.failure) return fail(*scan.failure);
  const std::vector<Failure> unspellable = codePageRefusals(codePage, scan.catalogue);
  for (const Failure& failure : unspellable) reportError(failure);
  if (!unspellable.empty()) return 1;

  std::printf("sub [%s]   sub2 [%s] \n", split.parentName.c_str(), split.dirName.c_str());
  if (const auto problem = splitProblem(workDir, nativePathStyle)) return fail(*problem);

  std::vector<Failure> refused = scan.refused;
  for (Failure& failure : checkNames(scan.catalogue, names)) refused.push_back(std::move(failure));
  for (const Failure& failure : refused) reportError(failure);
  if (!refused.empty()) return 1;

  // The whole trace is out before the class file is touched: a trace that
  // cannot be written leaves the class file as it was.
  if (const int error = flushStandardOutput()) return fail(traceFailure(error));

  if (const auto failure = writeClassFile(scan.catalogue, outputPath, names)) return fail(*failure);

  std::printf("Hello World!\n");
  if (const int error = closeStandardOutput()) {
    printError(traceFailure(error));
    return classWrittenTraceLost;
  }
  return 0;
}

}  // namespace

int runGenerator(std::vector<std::string> arguments) {
  const bool outputOpen = openStandardStreams();
  // Before the first write of any kind: an answer or a warning sent to a file
  // past the limit fails like the trace, not by the signal.
  failWritesPastSizeLimit();
  const CommandLine commandLine = readCommandLine(std::move(arguments));
  switch (commandLine.request) {
    case Request::refused: return fail(*commandLine.refusal);
    case Request::help: return answer(outputOpen, usageText(), "help");
    case Request::version: return answer(outputOpen, versionText(), "version");
    case Request::run: break;
  }
  if (!commandLine.ignored.empty()) warnIgnored(commandLine.ignored);
  if (!outputOpen) return fail(traceFailure(EBADF));
  errno = 0;
  const std::optional<std::string> workDir = currentWorkDir();
  if (!workDir) {
    const int error = errno;
    reportError({"cannot fetch the working directory", errorText(error)});
    return error != 0 ? error : 1;
  }
  const unsigned codePage = narrowCodePage();
  if (auto refused = codePageRefusal(codePage, "working directory " + quoted(*workDir), *workDir)) {
    return fail(*refused);
  }
  return generateIn(*workDir, codePage);
}

}  // namespace embedgen
