#pragma once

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

// A picture's name that more than one folder of the run registers.
Failure sharedPictureWarning(std::string_view name, const std::vector<std::string>& folders);

// A list of folders (@FILE) that names none.
Failure emptyListWarning(const std::string& path);

}  // namespace embedgen
