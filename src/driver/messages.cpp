#include "driver/messages.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>

#include "platform/platform.h"
#include "util/ascii.h"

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

// A list of names in a line stops here, as a checkout's thousand names would
// not make a line anyone reads.
constexpr std::size_t shownNames = 10;

// "2", "1.5": the number of a scale.
bool isNumber(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  std::size_t dots = 0;
  for (char c : text) {
    if (c == '.') ++dots;
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  return dots <= 1;
}

// A name that says which scale or density of the same pictures a folder holds:
// 1x, 2x, 0.5x, x2, hdpi, xxxhdpi, 160dpi, sd, hd, retina, 720p, 4k.
bool isScaleWord(std::string_view word) {
  std::string lower;
  for (char c : word) lower += asciiLower(c);
  const std::string_view w = lower;
  static constexpr std::array<std::string_view, 12> named = {
      "ld", "sd", "hd", "fhd", "qhd", "uhd", "shd", "retina", "hires", "lores", "lowres", "highres"};
  if (std::find(named.begin(), named.end(), w) != named.end()) return true;
  if (w.size() < 2) return false;
  if ((w.back() == 'x' || w.back() == 'p' || w.back() == 'k') && isNumber(w.substr(0, w.size() - 1)))
    return true;
  if (w.front() == 'x' && isNumber(w.substr(1))) return true;
  if (!w.ends_with("dpi")) return false;
  const std::string_view density = w.substr(0, w.size() - 3);
  static constexpr std::array<std::string_view, 7> densities = {"l", "m", "tv", "h", "xh", "xxh", "xxxh"};
  return isNumber(density) || std::find(densities.begin(), densities.end(), density) != densities.end();
}

// The path with every scale word of its names left out: two folders that
// differ only by those hold the same pictures at two sizes.
std::string withoutScales(std::string_view path) {
  std::string kept;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= path.size(); ++at) {
    const char c = at < path.size() ? path[at] : '/';
    const bool nameEnds = c == '/' || c == '\\';
    if (!nameEnds && c != '-' && c != '_' && c != '@' && c != ' ') continue;
    const std::string_view word = path.substr(start, at - start);
    if (!word.empty() && !isScaleWord(word)) kept.append(word).push_back(' ');
    if (nameEnds) kept.push_back('/');
    start = at + 1;
  }
  return kept;
}

struct SharedNames {
  std::size_t count = 0;
  std::vector<std::string_view> shown;  // the first few
};

Failure sharedPictureWarning(const std::string& first, const std::string& second, const SharedNames& shared) {
  const std::string folders = quoted(first) + " and " + quoted(second);
  if (shared.count == 1) {
    return {folders + " register the same picture name " + quoted(shared.shown.front()),
            "a loader that keeps pictures by name keeps one of the two"};
  }
  std::string names;
  for (std::string_view name : shared.shown) names += (names.empty() ? "" : ", ") + quoted(name);
  if (shared.count > shared.shown.size())
    names += ", and " + std::to_string(shared.count - shared.shown.size()) + " more";
  return {
      folders + " register " + std::to_string(shared.count) + " of the same picture names (" + names + ")",
      "a loader that keeps pictures by name keeps one of each"};
}

// One registration of a picture's name by a folder.
struct Registration {
  std::string_view name;
  std::size_t folder;
  std::size_t order;  // among every folder's registrations, as the classes list them
};

// Every folder's pictures in one array, sorted by name, each name's folders
// in their order: a game's 80,000 pictures are nearly all registered once,
// and a name met again stands beside its first registration (a hash entry
// and a list for each name took half of an up-to-date run over a game).
std::vector<Registration> registrationsOf(const std::vector<FolderPictures>& folders) {
  std::size_t total = 0;
  for (const FolderPictures& folder : folders) total += folder.pictures ? nameCount(*folder.pictures) : 0;
  std::vector<Registration> all;
  all.reserve(total);
  for (std::size_t f = 0; f < folders.size(); ++f) {
    if (folders[f].pictures == nullptr) continue;
    const NameList& pictures = *folders[f].pictures;
    for (std::size_t i = 0; i < nameCount(pictures); ++i) all.push_back({nameAt(pictures, i), f, all.size()});
  }
  std::sort(all.begin(), all.end(), [](const Registration& a, const Registration& b) {
    return a.name != b.name ? a.name < b.name : a.order < b.order;
  });
  return all;
}

// The names that each pair of folders both register, but for pairs that
// differ only by a scale; the pairs in the order of the folders.
std::map<std::pair<std::size_t, std::size_t>, SharedNames> sharedByPair(
    const std::vector<FolderPictures>& folders) {
  const std::vector<Registration> all = registrationsOf(folders);
  std::vector<std::string> unscaled;
  unscaled.reserve(folders.size());
  for (const FolderPictures& folder : folders) unscaled.push_back(withoutScales(folder.full));
  // Each name that more than one folder registers, in the order the classes list them.
  std::vector<std::pair<std::size_t, std::size_t>>
      repeated;  // where its registrations start and end in `all`
  for (std::size_t first = 0, end = 0; first < all.size(); first = end) {
    end = first + 1;
    while (end < all.size() && all[end].name == all[first].name) ++end;
    if (end - first > 1) repeated.emplace_back(first, end);
  }
  std::sort(repeated.begin(), repeated.end(),
            [&](const auto& a, const auto& b) { return all[a.first].order < all[b.first].order; });
  std::map<std::pair<std::size_t, std::size_t>, SharedNames> pairs;
  for (const auto& [first, end] : repeated) {
    for (std::size_t a = first; a < end; ++a) {
      for (std::size_t b = a + 1; b < end; ++b) {
        if (unscaled[all[a].folder] == unscaled[all[b].folder]) continue;
        SharedNames& shared = pairs[{all[a].folder, all[b].folder}];
        if (shared.shown.size() < shownNames) shared.shown.push_back(all[first].name);
        ++shared.count;
      }
    }
  }
  return pairs;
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

std::vector<Failure> sharedPictureWarnings(const std::vector<FolderPictures>& folders) {
  // A name that every one of a thousand folders holds (icon.png) makes half a
  // million pairs: the first few are said, the rest counted in one more line.
  constexpr std::size_t shownPairs = 10;
  const auto pairs = sharedByPair(folders);
  std::vector<Failure> warnings;
  for (const auto& [pair, shared] : pairs) {
    const std::string& first = folders[pair.first].named;
    const std::string& second = folders[pair.second].named;
    if (warnings.size() < shownPairs || pairs.size() == shownPairs + 1) {
      warnings.push_back(sharedPictureWarning(first, second, shared));
      continue;
    }
    const std::size_t more = pairs.size() - shownPairs - 1;
    warnings.push_back({quoted(first) + " and " + quoted(second) + ", and " + std::to_string(more) +
                            " more pairs of folders, register some of the same picture names",
                        "a loader that keeps pictures by name keeps one of each"});
    break;
  }
  return warnings;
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
