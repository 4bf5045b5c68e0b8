#include "driver/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace embedgen {

namespace {

bool traceClosed = false;

std::string lineOf(const char* level, const Failure& failure) {
  return std::string("embedgen: ") + level + ": " + printable(failure.what) + ": " + printable(failure.why) +
         "\n";
}

// A trace that failed or was closed is flushed no more: a second flush of a
// failed write would try it again, and a closed stream cannot be touched.
void writeAfterTrace(const std::string& text) {
  if (!traceClosed && std::ferror(stdout) == 0) std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string renamedPaths(std::string text, const Naming& naming, char separator) {
  const std::string under = '"' + naming.full + separator;
  const std::string namedUnder = naming.named == "." ? "\"" : '"' + naming.named + separator;
  for (std::size_t at = text.find(under); at != std::string::npos; at = text.find(under, at)) {
    text.replace(at, under.size(), namedUnder);
    at += namedUnder.size();
  }
  const std::string itself = '"' + naming.full + '"';
  const std::string namedItself = '"' + naming.named + '"';
  for (std::size_t at = text.find(itself); at != std::string::npos; at = text.find(itself, at)) {
    text.replace(at, itself.size(), namedItself);
    at += namedItself.size();
  }
  return text;
}

std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

Failure namedAsGiven(Failure failure, const Naming& naming) {
  // "." named "." still renames: "./x.as" is named "x.as".
  if (naming.full.empty() || (naming.full == naming.named && naming.named != ".")) return failure;
  const char separator = nativePathStyle == PathStyle::windows ? '\\' : '/';
  return {renamedPaths(std::move(failure.what), naming, separator),
          renamedPaths(std::move(failure.why), naming, separator)};
}

void printSummary(const ClassSummary& summary) {
  static constexpr const char* kinds[][2] = {
      {"picture", "pictures"}, {"sprite", "sprites"}, {"animation", "animations"}, {"creature", "creatures"}};
  std::string line =
      "embedgen: " + quoted(summary.classFile) + (summary.written ? ": written: " : ": up to date: ");
  for (std::size_t k = 0; k < summary.counts.size(); ++k) {
    line += (k == 0 ? "" : ", ") + counted(summary.counts[k], kinds[k][0], kinds[k][1]);
  }
  // A folder of numbered frames (clip.0001, ...) has as many extensions as files.
  constexpr std::size_t shown = 10;
  std::size_t more = 0;
  for (std::size_t i = 0; i < summary.leftOut.size(); ++i) {
    const auto& [extension, count] = summary.leftOut[i];
    if (i >= shown) {
      more += count;
      continue;
    }
    line += i == 0 ? "; left out: " : ", ";
    line += extension.empty() ? counted(count, "file without extension", "files without extension")
                              : std::to_string(count) + " " + extension;
  }
  if (more > 0) line += ", and " + counted(more, "other file", "other files");
  if (summary.packageChange) {
    const auto named = [](const std::string& package) {
      return package.empty() ? std::string("the top-level package") : quoted(package);
    };
    line += "; package changed from " + named(summary.packageChange->first) + " to " +
            named(summary.packageChange->second);
  }
  writeAfterTrace(printable(line) + "\n");
}

void printLines(Level level, const std::vector<Failure>& failures) {
  if (failures.empty()) return;  // the trace stays unflushed until the run reads its outcome
  const char* name = level == Level::error ? "error" : "warning";
  std::string lines;
  for (const Failure& failure : failures) lines += lineOf(name, failure);
  writeAfterTrace(lines);
}

void traceWorkDir(const std::string& folder) {
  std::printf("The current working directory is %s \n", folder.c_str());
}

// Hundreds of thousands of entries give three lines each: hand each entry's
// lines to stdout's buffer in one piece rather than through a format per piece.
bool traceEntry(std::string_view name, std::string_view extension) {
  static std::string lines;
  lines.clear();
  lines.append(name).append("\nextension [").append(extension);
  lines.append("] \nnodot [");
  appendIdentifier(lines, name);
  lines.append("] \n");
  return std::fwrite(lines.data(), 1, lines.size(), stdout) == lines.size();
}

void traceUnopened(const std::string& folder) {
  std::printf("Couldn't open directory [%s] \n)", folder.c_str());
}

void traceNames(const PathSplit& split) {
  std::printf("sub [%s]   sub2 [%s] \n", split.parentName.c_str(), split.dirName.c_str());
}

void traceEnd() { std::printf("Hello World!\n"); }

int flushTrace() { return flushStandardOutput(); }

int closeTrace() {
  traceClosed = true;
  return closeStandardOutput();
}

Failure traceFailure(int error) { return {"cannot write the trace", errorText(error)}; }

std::vector<Failure> listingWarnings(const ScanResult& scan, const std::string& folder, bool folderRefused) {
  std::vector<Failure> warnings;
  if (scan.appleDouble > 0 && !folderRefused) {
    const bool one = scan.appleDouble == 1;
    warnings.push_back({std::to_string(scan.appleDouble) + (one ? " file" : " files") + " named ._* in " +
                            quoted(folder) + (one ? " is" : " are") + " macOS metadata, not assets",
                        std::string(one ? "left it" : "left them") + " out; dot_clean removes them"});
  }
  return warnings;
}

std::optional<Failure> emptyClassWarning(const AssetCatalogue& catalogue, const std::string& folder) {
  const bool empty = std::all_of(catalogue.lists.begin(), catalogue.lists.end(),
                                 [](const NameList& list) { return nameCount(list) == 0; });
  if (!empty) return std::nullopt;
  return Failure{"no picture, sprite, animation or creature in " + quoted(folder),
                 "the class embeds nothing"};
}

Failure otherCaseWarning(const std::string& other, const std::string& classFile) {
  return {quoted(other) + " beside the class file " + quoted(classFile),
          "the names differ only in case, and a system that ignores case takes one for the other: remove " +
              quoted(other)};
}

Failure sharedPictureWarning(std::string_view name, const std::vector<std::string>& folders) {
  std::string list;
  for (const std::string& folder : folders) list += (list.empty() ? "" : ", ") + quoted(folder);
  return {"picture " + quoted(name) + " is registered by more than one folder (" + list + ")",
          "a loader that keeps pictures by name keeps only one of them"};
}

Failure sourceRootWarning(const std::string& what, const std::string& package, const std::string& root,
                          const std::string& packageUnderRoot) {
  const auto named = [](const std::string& name) {
    return name.empty() ? std::string("the top-level package") : "package " + quoted(name);
  };
  return {what, "its class goes into " + named(package) + ", but below the source root " + quoted(root) +
                    " it belongs in " + named(packageUnderRoot) + ": run embedgen with --source-root " +
                    quoted(root)};
}

Failure emptyListWarning(const std::string& path) {
  return {"list of folders " + quoted(path), "it names no folder"};
}

}  // namespace embedgen
