#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "util/failure.h"
#include "util/path.h"

// All that a run says: the trace on standard output; the errors and warnings
// on standard error. A new warning goes here.
namespace embedgen {

enum class Level { error, warning };

// Prints "embedgen: <level>: <what>: <why>", one line per failure, in one
// write: a folder of 200,000 refused entries is said at once. What the trace
// holds so far goes out first, so the two keep the order they happened in.
void printLines(Level level, const std::vector<Failure>& failures);

// A folder's full path and its name in the messages: a folder named relative
// is named relative to where the run started, as the user named it.
struct Naming {
  std::string full;
  std::string named;  // "." for the working directory itself
};

// The failure with every quoted path at or below naming.full named from
// naming.named: the rooms name the files they touch by full path.
Failure namedAsGiven(Failure failure, const Naming& naming);

// What a folder's class holds and what the run did with it.
struct ClassSummary {
  std::string classFile;  // as the messages name it
  bool written = false;   // else it was up to date
  std::array<std::size_t, allKinds.size()> counts{};
  std::vector<std::pair<std::string, std::size_t>> leftOut;  // see ScanResult
  // The package the class had and the one it was written with, when they differ.
  std::optional<std::pair<std::string, std::string>> packageChange = std::nullopt;
};

// One line on standard error after each class, so that a user in the wrong
// folder, or with sounds beside the pictures, learns it before the game does:
// "embedgen: "../xForest.as": written: 2 pictures, 1 sprite, 1 animation,
// 0 creatures; left out: 1 mp3, 1 ttf".
void printSummary(const ClassSummary& summary);

// The trace, line by line as the run goes.
void traceWorkDir(const std::string& folder);
bool traceEntry(std::string_view name, std::string_view extension);  // an EntryTrace
void traceUnopened(const std::string& folder);
void traceNames(const PathSplit& split);
void traceEnd();

// 0 when the trace so far reached the system, else an errno value.
int flushTrace();

// Flushes and closes the trace for good, as the last act of a run; the lines
// printed afterwards go to standard error alone.
int closeTrace();

Failure traceFailure(int error);

// The warnings on a listed folder whose class the refusals let through.
// `folderRefused`: the folder's own names were refused, its entries not looked at.
std::vector<Failure> listingWarnings(const ScanResult& scan, const std::string& folder, bool folderRefused);

// A class that would embed nothing.
std::optional<Failure> emptyClassWarning(const AssetCatalogue& catalogue, const std::string& folder);

// A file beside the class file whose name differs from it only in case.
Failure otherCaseWarning(const std::string& other, const std::string& classFile);

// A folder of a run and the pictures that its class registers.
struct FolderPictures {
  std::string full;   // its full path, which tells scale variants apart
  std::string named;  // as the messages name it
  const NameList* pictures = nullptr;
};

// A loader that keeps pictures by name keeps one of each: a line for each pair
// of folders whose classes register pictures of the same names, unless the
// two differ only by a scale or density (textures/1x and textures/2x,
// atlas and atlas@2x, mipmap-hdpi and mipmap-xhdpi, sd and hd), of which a
// game loads one.
std::vector<Failure> sharedPictureWarnings(const std::vector<FolderPictures>& folders);

// A folder below a source root run without --source-root, whose class
// therefore goes into the package of its parent's name alone.
Failure sourceRootWarning(const std::string& what, const std::string& package, const std::string& root,
                          const std::string& packageUnderRoot);

// A list of folders (@FILE) that names none.
Failure emptyListWarning(const std::string& path);

}  // namespace embedgen
