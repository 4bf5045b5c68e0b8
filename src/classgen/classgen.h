#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "outfile/outfile.h"
#include "util/failure.h"

namespace embedgen {

// The names the class file is built from, as the driver derives them.
struct ClassNames {
  std::string dirName;
  std::string parentName;
  std::string className;
  // Under a source root, the package's names joined with '.', empty for the
  // top-level package. Without one, the package is parentName, and a parent
  // named src gives the top-level package.
  std::optional<std::string> package = std::nullopt;
};

// Produces the class text in large chunks. Returns false when the sink refused one.
bool emitClassText(const AssetCatalogue& catalogue, const ClassNames& names, const TextSink& sink);

// Replaces the file at outputPath with the class text as a whole or not at all,
// keeping what the user set on it (mode, owner, other names); refuses a file
// that is read-only.
Replacement writeClassFile(const AssetCatalogue& catalogue, const std::string& outputPath,
                           const ClassNames& names);

// True when the file at outputPath holds the class text already (line ends and
// blanks before them aside): writeClassFile would leave it as it is.
bool classFileHolds(const AssetCatalogue& catalogue, const std::string& outputPath, const ClassNames& names);

// True when the text starts with the line that opens every class this tool
// writes (blanks and a CR at its end aside): a class without it was written by hand.
bool startsWithBanner(std::string_view fileStart);

// The package that a class this tool wrote names, empty for the top-level
// package; nothing for a text that is no such class or names none within it.
std::optional<std::string> packageNamedIn(std::string_view classText);

}  // namespace embedgen
