#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "classgen/classgen.h"
#include "driver/driver.h"
#include "driver/messages.h"
#include "driver/project.h"
#include "outfile/outfile.h"
#include "platform/platform.h"
#include "refusal/refusal.h"
#include "util/ascii.h"
#include "watch/watch.h"

namespace embedgen {

namespace {

// Prints the error; the run's status is 1.
int fail(const Failure& failure) {
  printLines(Level::error, {failure});
  return 1;
}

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

// With --check, a class file that a run would create or change. Not 1, which a
// failure gives, and which outranks it; 4 is EINTR, which no failed fetch of
// the working directory gives as its status.
constexpr int notUpToDate = 4;

// The status of a run over several folders: the first folder's that did not
// succeed, but a failure outranks a class file found out of date.
int worse(int status, int next) {
  if (status == 0 || (status == notUpToDate && next != 0 && next != notUpToDate)) return next;
  return status;
}

struct RunOptions {
  bool check = false;
  bool quiet = false;
  std::optional<std::string> sourceRoot;  // full path
  std::string sourceRootNamed;            // as the user named it
  std::string startDir;                   // where the run started, when a path was named relative
  unsigned codePage = utf8CodePage;
  bool severalFolders = false;
  bool watch = false;    // the classes are kept current: the run does not end
  bool noTrace = false;  // a watch's cycle, which says what changed instead
};

// One folder to process.
struct Target {
  std::string folder;              // its full path, as the trace names it
  std::string what;                // how the messages call it: "working directory" or "folder"
  std::string listPath;            // what the listing opens
  std::string parentPath;          // where the class file goes
  std::optional<Failure> failure;  // why it cannot be processed at all
  // Named relative: the parent's full path and its name from where the run
  // started, which the messages use for every path below it.
  std::vector<Naming> namings = {};
  // In the project mode: the root its package is named from, and the package
  // its class had when that root gives another.
  std::optional<SourceRoot> root = std::nullopt;
  std::optional<std::string> packageBefore = std::nullopt;
};

// The paths of the folder's messages as the user named the folder.
Failure namedFor(const Target& target, Failure failure) {
  for (const Naming& naming : target.namings) failure = namedAsGiven(std::move(failure), naming);
  return failure;
}

std::string namedFor(const Target& target, const std::string& path) {
  const std::string named = namedFor(target, Failure{quoted(path), ""}).what;
  return named.substr(1, named.size() - 2);
}

void report(Level level, std::vector<Failure> failures, const Target& target) {
  for (Failure& failure : failures) failure = namedFor(target, std::move(failure));
  printLines(level, failures);
}

int fail(const Failure& failure, const Target& target) {
  report(Level::error, {failure}, target);
  return 1;
}

struct FolderOutcome {
  int status = 0;
  NameList pictures;  // registered by the class, for the warnings across folders
  std::optional<std::vector<std::string>> assets =
      std::nullopt;      // in a watch: every asset the class registers
  bool written = false;  // the class file was written, not found up to date
};

// Writes the class file, or with --check compares it; returns the status.
int produceClass(const AssetCatalogue& catalogue, const ClassNames& names, const std::string& outputPath,
                 const Target& target, const RunOptions& options, bool& written) {
  for (const std::string& other : otherCaseSpellings(outputPath)) {
    report(Level::warning, {otherCaseWarning(other, outputPath)}, target);
  }
  if (!options.check) {
    const Replacement replaced = writeClassFile(catalogue, outputPath, names);
    if (replaced.failure) return fail(*replaced.failure, target);
    written = replaced.written;
    return 0;
  }
  if (classFileHolds(catalogue, outputPath, names)) return 0;
  // The command that writes it: a source root changes the class.
  const std::string command =
      options.sourceRoot
          ? "run embedgen --source-root " + quoted(options.sourceRootNamed) + " " + quoted(target.folder)
          : "run embedgen in " + quoted(target.folder);
  report(Level::error, {{"class file " + quoted(outputPath) + " is not up to date", command}}, target);
  return notUpToDate;
}

// A folder deeper below a source root than its parent's name says: its class
// compiles only where the game imports it by that name, which is rarely meant.
std::optional<Failure> sourceRootMissed(const Target& target, const std::string& startDir,
                                        const ClassNames& names) {
  const std::optional<std::string> root = likelySourceRoot(target.folder);
  if (!root) return std::nullopt;
  const PackageUnderRoot underRoot = packageUnder(*root, target.folder, nativePathStyle);
  const std::string package = names.parentName == "src" ? "" : names.parentName;
  if (underRoot.failure || underRoot.package == package) return std::nullopt;
  // A folder named absolute has its root named so, whatever other folders the run was given.
  const bool namedAbsolute =
      target.what == "folder" && isAbsolutePath(namedFor(target, target.folder), nativePathStyle);
  std::string rootNamed =
      startDir.empty() || namedAbsolute ? "" : relativePath(startDir, *root, nativePathStyle);
  if (rootNamed.empty()) rootNamed = *root;
  return sourceRootWarning(target.what + " " + quoted(target.folder), package, rootNamed, underRoot.package);
}

// Reports the warnings on the listing and every refusal of its class; false
// when there was one.
bool classCanBeMade(const Target& target, const RunOptions& options, const ScanResult& scan,
                    ClassNames& names) {
  ListedFolder listed{target.folder, target.what,        options.codePage,
                      scan,          options.sourceRoot, outputPathOf(target.parentPath, names.className)};
  // Only a folder of nothing is looked at further: an asset folder never pays for it.
  if (scan.refused.empty() && catalogueIsEmpty(scan.catalogue))
    listed.projectRole = projectRoleOf(target.folder, options.sourceRoot);
  Refusals refusals = refusalsOf(listed, names);
  report(Level::warning, listingWarnings(scan, target.folder, refusals.ofTheFolder), target);
  // Over several folders, a name alone does not say which folder it is in.
  for (Failure& failure : refusals.failures) {
    if (options.severalFolders && !refusals.ofTheFolder) failure.what += " in " + quoted(target.folder);
  }
  report(Level::error, refusals.failures, target);
  if (!refusals.failures.empty()) return false;
  if (auto warning = emptyClassWarning(scan.catalogue, target.folder))
    report(Level::warning, {*warning}, target);
  if (!options.sourceRoot) {
    if (auto warning = sourceRootMissed(target, options.startDir, names))
      report(Level::warning, {*warning}, target);
  }
  return true;
}

// Every asset's name, sorted: the pictures as moved out of the catalogue.
std::vector<std::string> assetNames(const AssetCatalogue& catalogue, const NameList& pictures) {
  std::vector<std::string> names;
  for (AssetKind kind : allKinds) {
    const NameList& list = kind == AssetKind::pic ? pictures : namesOf(catalogue, kind);
    for (std::size_t i = 0; i < nameCount(list); ++i) names.emplace_back(nameAt(list, i));
  }
  std::sort(names.begin(), names.end());
  return names;
}

ClassSummary summaryOf(const ScanResult& scan, const NameList& pictures, std::string classFile,
                       bool written) {
  ClassSummary summary{std::move(classFile), written, {}, scan.leftOut};
  for (std::size_t k = 0; k < allKinds.size(); ++k) {
    summary.counts[k] =
        nameCount(allKinds[k] == AssetKind::pic ? pictures : namesOf(scan.catalogue, allKinds[k]));
  }
  return summary;
}

// Everything after the folder is known; returns the exit status.
FolderOutcome generateFrom(const Target& target, const RunOptions& options) {
  const std::string& workDir = target.folder;
  const bool trace = !options.quiet && !options.noTrace;
  const PathSplit split = splitWorkDir(workDir);
  ClassNames names{split.dirName, split.parentName, classNameOf(split.dirName), std::nullopt};
  const std::string outputPath = outputPathOf(target.parentPath, names.className);
  if (auto refused = refusalBeforeListing({workDir, target.what, options.codePage, outputPath, trace})) {
    return {fail(*refused, target), {}};
  }
  if (trace) traceWorkDir(workDir);

  ScanResult scan = scanAssets(target.listPath, workDir, trace ? traceEntry : nullptr);
  if (trace && !scan.opened) traceUnopened(workDir);
  if (scan.failure) return {fail(*scan.failure, target), {}};
  if (trace) traceNames(split);
  if (!classCanBeMade(target, options, scan, names)) return {1, {}};

  // The whole trace is out before the class file is touched: a trace that
  // cannot be written leaves the class file as it was.
  if (trace) {
    if (const int error = flushTrace()) return {fail(traceFailure(error)), {}};
  }
  bool written = false;
  FolderOutcome outcome{produceClass(scan.catalogue, names, outputPath, target, options, written),
                        std::move(namesOf(scan.catalogue, AssetKind::pic))};
  if (options.watch) outcome.assets = assetNames(scan.catalogue, outcome.pictures);
  if (outcome.status == 1) return outcome;
  if (trace) {
    traceEnd();
    if (const int error = flushTrace()) {
      printLines(Level::error, {traceFailure(error)});
      outcome.status = worse(outcome.status, classWrittenTraceLost);
    }
  }
  outcome.written = written;
  // Quiet, a class that is already current says nothing: a build's log shows only what changed.
  if (outcome.status == 0 && (written || !options.quiet)) {
    ClassSummary summary = summaryOf(scan, outcome.pictures, namedFor(target, outputPath), written);
    if (written && target.packageBefore && names.package && *target.packageBefore != *names.package)
      summary.packageChange = {{*target.packageBefore, *names.package}};
    printSummary(summary);
  }
  return outcome;
}

FolderOutcome generateIn(const Target& named, const RunOptions& runOptions) {
  if (named.failure) return {fail(*named.failure, named), {}};
  RunOptions options = runOptions;
  if (named.root) {
    options.sourceRoot = named.root->full;
    options.sourceRootNamed = named.root->named;
  }
  if (!pathTooLongForOneCall(named.folder)) return generateFrom(named, options);
  // A path longer than the system opens at once is reached as `cd` reaches
  // it, a few names at a time: the folder is then listed from its parent.
  if (const int error = enterFolder(named.parentPath)) {
    return {fail({"cannot list " + named.what + " " + quoted(named.folder), errorText(error)}, named), {}};
  }
  Target target = named;
  target.listPath = splitWorkDir(named.folder).dirName;
  target.parentPath = ".";
  target.namings.push_back({".", named.namings.empty() ? named.parentPath : named.namings.front().named});
  FolderOutcome outcome = generateFrom(target, options);
  // Every other folder is named by its full path: none depends on the way back.
  (void)leaveFolder();
  return outcome;
}

void warnSharedPictures(const std::vector<Target>& targets, const std::vector<FolderOutcome>& outcomes) {
  std::vector<FolderPictures> folders;
  folders.reserve(outcomes.size());
  for (std::size_t t = 0; t < outcomes.size(); ++t) {
    folders.push_back({targets[t].folder, namedFor(targets[t], targets[t].folder), &outcomes[t].pictures});
  }
  printLines(Level::warning, sharedPictureWarnings(folders));
}

// In a watch: the assets that each folder's class registers, as the last
// cycle that made it found them.
using AssetSets = std::vector<std::optional<std::vector<std::string>>>;

// What became of the classes of a run: written, up to date, not up to date (--check), failed.
struct Tally {
  std::size_t written = 0;
  std::size_t upToDate = 0;
  std::size_t stale = 0;
  std::size_t failed = 0;
};

void count(Tally& tally, const FolderOutcome& outcome) {
  if (outcome.status == notUpToDate) {
    ++tally.stale;
  } else if (outcome.status != 0 && outcome.status != classWrittenTraceLost) {
    ++tally.failed;
  } else {
    ++(outcome.written ? tally.written : tally.upToDate);
  }
}

int runFolders(const std::vector<Target>& targets, const RunOptions& options, AssetSets* assets = nullptr,
               Tally* tally = nullptr) {
  int status = 0;
  std::vector<FolderOutcome> outcomes;
  for (const Target& target : targets) {
    FolderOutcome outcome = generateIn(target, options);
    if (tally != nullptr) count(*tally, outcome);
    // A class that could not be written registers nothing new.
    if (assets != nullptr) assets->push_back(outcome.status == 1 ? std::nullopt : std::move(outcome.assets));
    status = worse(status, outcome.status);
    if (targets.size() > 1 && (outcome.status == 0 || outcome.status == notUpToDate)) {
      outcomes.push_back(std::move(outcome));
    } else {
      outcomes.emplace_back();
    }
    // Once the trace is lost the run ends: the folders after keep their
    // classes, which the run says, and no status of success may hide.
    if (!options.quiet && std::ferror(stdout) != 0) {
      const std::size_t done = outcomes.size();
      if (done == targets.size()) return status;
      std::string skipped;
      for (std::size_t t = done; t < targets.size(); ++t)
        skipped += (t == done ? "" : ", ") + quoted(namedFor(targets[t], targets[t].folder));
      printLines(Level::error, {{"folders not processed, as the trace cannot be written", skipped}});
      return 1;
    }
  }
  if (targets.size() > 1) warnSharedPictures(targets, outcomes);
  if (options.quiet) return status;
  // A watch's cycles write no trace, but the first pass's must be out now.
  if (const int error = options.watch ? flushTrace() : closeTrace()) {
    printLines(Level::error, {traceFailure(error)});
    return worse(status, classWrittenTraceLost);
  }
  return status;
}

// Adds the folders that the list file names; a list of none is said, as a
// build would otherwise go on as if its folders were done.
std::optional<Failure> readListFile(const std::string& path, std::vector<std::string>& folders,
                                    std::vector<Failure>* warnings = nullptr) {
  std::string text;
  // Far more than any game's folders take; a device without end stops here.
  constexpr std::size_t listLimit = std::size_t{16} << 20;
  if (const int error = readWholeFile(path, text, listLimit)) {
    return Failure{"cannot read the list of folders " + quoted(path), errorText(error)};
  }
  std::optional<std::vector<std::string>> listed = foldersListedIn(text);
  if (!listed) {
    return Failure{"list of folders " + quoted(path),
                   "it holds a NUL byte, which no folder's name holds (UTF-16 text?): save it as UTF-8 text"};
  }
  if (listed->empty() && warnings != nullptr) {
    warnings->push_back(emptyListWarning(path));
  } else if (listed->empty()) {
    printLines(Level::warning, {emptyListWarning(path)});
  }
  folders.insert(folders.end(), listed->begin(), listed->end());
  return std::nullopt;
}

// The working directory is the folder to process: listed as ".", its class
// written as "../x<Folder>.as", so that a path of any length works, unless
// the shell's name for it leads through a link, which ".." would not follow back.
Target workDirTarget(const std::string& physical, const std::string& named) {
  if (named == physical) return {named, "working directory", ".", "..", std::nullopt};
  return {named, "working directory", named, parentOf(named, nativePathStyle), std::nullopt};
}

// The working directory that relative folders are taken from.
struct WorkDir {
  std::string named;  // as the shell names it
  std::string physical;
  std::optional<Failure> failure;  // why it could not be fetched
};

Target folderTarget(const std::string& argument, const WorkDir& workDir) {
  Target target{argument, "folder", argument, parentOf(argument, nativePathStyle), std::nullopt};
  if (argument.empty()) {
    target.failure = Failure{"folder \"\"", "an empty argument names no folder"};
    return target;
  }
  if (workDir.failure && !isAbsolutePath(argument, nativePathStyle)) {
    target.failure =
        Failure{"folder " + quoted(argument), workDir.failure->what + ": " + workDir.failure->why};
    return target;
  }
  errno = 0;
  const std::optional<std::string> full = fullPathOf(argument, workDir.named);
  if (!full) {
    target.failure = Failure{"folder " + quoted(argument), errorText(errno != 0 ? errno : ENOENT)};
    return target;
  }
  Target found{*full, "folder", *full, parentOf(*full, nativePathStyle), std::nullopt};
  if (!isAbsolutePath(argument, nativePathStyle)) {
    // Every path below the parent is named from where the run started.
    std::string parentNamed = relativePath(workDir.named, found.parentPath, nativePathStyle);
    if (!parentNamed.empty()) found.namings.push_back({found.parentPath, std::move(parentNamed)});
  }
  return found;
}

std::string classFileOf(const Target& target) {
  return outputPathOf(target.parentPath, classNameOf(splitWorkDir(target.folder).dirName));
}

// A folder named twice runs once; see claimClassFile.
void addTarget(std::vector<Target>& targets, ClassFiles& classFiles, Target target) {
  if (!target.failure) {
    const std::string className = classNameOf(splitWorkDir(target.folder).dirName);
    const Claim claim = claimClassFile(classFiles, {namedFor(target, target.folder), target.parentPath,
                                                    className, namedFor(target, classFileOf(target))});
    if (claim.namedBefore) return;
    target.failure = claim.refusal;
  }
  targets.push_back(std::move(target));
}

// Around each cycle of a watch, the first pass too: fixed lines that an
// editor's background task waits for, on standard error as they happen, after
// what the cycle wrote to standard output.
constexpr const char* cycleBegins = "embedgen: watch: begin\n";
constexpr const char* cycleEnds = "embedgen: watch: end\n";

void sayAtOnce(const std::string& text) {
  std::fflush(stdout);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// "added 3: "a.png", "b.png", "c.png"": a checkout's thousand names are not all said.
std::string nameLine(const char* how, const std::vector<std::string>& names) {
  constexpr std::size_t shown = 10;
  std::string line = std::string(how) + " " + std::to_string(names.size()) + ":";
  for (std::size_t i = 0; i < names.size() && i < shown; ++i)
    line += (i == 0 ? " " : ", ") + quoted(names[i]);
  if (names.size() > shown) line += ", and " + std::to_string(names.size() - shown) + " more";
  return line;
}

// What a cycle changed in the folder's class: the assets added and removed.
void sayChanges(const Target& target, const std::vector<std::string>& before,
                const std::vector<std::string>& after) {
  std::vector<std::string> added;
  std::vector<std::string> removed;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
  std::string lines;
  const std::string folder = "embedgen: folder " + printable(quoted(namedFor(target, target.folder))) + ": ";
  if (!added.empty()) lines += folder + printable(nameLine("added", added)) + "\n";
  if (!removed.empty()) lines += folder + printable(nameLine("removed", removed)) + "\n";
  if (!lines.empty()) sayAtOnce(lines);
}

// The highest folder watched on the folder's way up: the folder the watch
// started in when the folder lies below it, so that a parent removed and made
// again is seen; its parent otherwise.
std::string topOf(const std::string& parent, const std::string& startDir) {
  const std::string_view separators = separatorsOf(nativePathStyle);
  const bool below = !startDir.empty() && parent.starts_with(startDir) &&
                     (parent.size() == startDir.size() ||
                      separators.find(parent[startDir.size()]) != std::string_view::npos ||
                      separators.find(startDir.back()) != std::string_view::npos);
  return below ? startDir : parent;
}

// The folders a watch serves, as the driver finds them again while it runs:
// every one to watch, the folders whose changes may change them, and which
// of those watched now but not found are kept all the same.
struct Wanted {
  std::vector<Target> targets;
  std::vector<FollowedFolder> followed;
  std::function<bool(const Target& target)> keep = {};
};

// Nothing when they cannot be found now (the notice said why): the watch goes on as it was.
using FindAgain = std::function<std::optional<Wanted>(const WatchNotice& notice)>;

// Named by its path, not the process's folder: one removed and made again is the same folder.
WatchedFolder watchedFolderOf(Target& target, const std::string& startDir) {
  if (target.listPath == ".") {
    target.listPath = target.folder;
    target.parentPath = parentOf(target.folder, nativePathStyle);
  }
  const std::string parent = parentOf(target.folder, nativePathStyle);
  return {target.folder, parent, classFileOf(target), topOf(parent, startDir)};
}

// What changed between the folders watched and those wanted: the new ones
// join the watch as targets of their own, numbered as the loop numbers them.
Followed takeWanted(Wanted wanted, std::vector<Target>& targets, std::vector<std::size_t>& watched,
                    std::vector<bool>& live, const RunOptions& options, const WatchNotice& notice) {
  Followed followed{{}, {}, std::move(wanted.followed)};
  std::vector<std::string> wantedFolders;
  for (const Target& target : wanted.targets) {
    if (!target.failure) wantedFolders.push_back(target.folder);
  }
  std::sort(wantedFolders.begin(), wantedFolders.end());
  std::vector<std::string> liveFolders;
  for (std::size_t f = 0; f < watched.size(); ++f) {
    if (!live[f]) continue;
    const Target& target = targets[watched[f]];
    if (std::binary_search(wantedFolders.begin(), wantedFolders.end(), target.folder) ||
        (wanted.keep && wanted.keep(target))) {
      liveFolders.push_back(target.folder);
    } else {
      followed.dropped.push_back(f);
      live[f] = false;
    }
  }
  std::sort(liveFolders.begin(), liveFolders.end());
  for (Target& target : wanted.targets) {
    if (std::binary_search(liveFolders.begin(), liveFolders.end(), target.folder)) continue;
    if (target.failure) {
      notice(namedFor(target, *target.failure));
      continue;
    }
    followed.added.push_back(watchedFolderOf(target, options.startDir));
    targets.push_back(std::move(target));
    watched.push_back(targets.size() - 1);
    live.push_back(true);
  }
  return followed;
}

// The first pass as a run over the folders, then a cycle for each change until
// the process is ended. Failures do not end it: the next cycle that finds the
// fault mended makes the class. With `findAgain`, the folders themselves are
// found again when a followed folder changes.
int watchTargets(std::vector<Target> targets, RunOptions options, std::optional<unsigned> pollMs,
                 const FindAgain& findAgain = {}, std::vector<FollowedFolder> followed = {}) {
  // An editor's problem list needs the folder in every line, one folder or several.
  options.severalFolders = true;
  std::vector<WatchedFolder> folders;
  std::vector<std::size_t> watched;  // the target of each watched folder
  for (std::size_t t = 0; t < targets.size(); ++t) {
    if (targets[t].failure) continue;
    folders.push_back(watchedFolderOf(targets[t], options.startDir));
    watched.push_back(t);
  }
  std::vector<bool> live(watched.size(), true);
  AssetSets assets;
  bool inCycle = false;
  const auto firstPass = [&] {
    inCycle = true;
    sayAtOnce(cycleBegins);
    runFolders(targets, options, &assets);
    assets.resize(targets.size());
    sayAtOnce(cycleEnds);
    inCycle = false;
    std::vector<std::size_t> failed;
    for (std::size_t f = 0; f < watched.size(); ++f) {
      if (!assets[watched[f]]) failed.push_back(f);
    }
    return failed;
  };
  RunOptions cycleOptions = options;
  cycleOptions.noTrace = true;
  const auto runCycle = [&](const std::vector<std::size_t>& due) {
    inCycle = true;
    sayAtOnce(cycleBegins);
    std::vector<std::size_t> failed;
    assets.resize(targets.size());
    for (std::size_t f : due) {
      const std::size_t t = watched[f];
      FolderOutcome outcome = generateIn(targets[t], cycleOptions);
      // What was added and removed is said of a class that was written.
      if (outcome.status != 0 || !outcome.assets) {
        failed.push_back(f);
        continue;
      }
      if (assets[t]) sayChanges(targets[t], *assets[t], *outcome.assets);
      assets[t] = std::move(outcome.assets);
    }
    sayAtOnce(cycleEnds);
    inCycle = false;
    return failed;
  };
  const auto notice = [&](Failure line) {
    // A notice of one folder is named as that folder was: another's naming may cover its path too.
    const auto of = std::find_if(watched.begin(), watched.end(), [&](std::size_t t) {
      return line.what == "folder " + quoted(targets[t].folder);
    });
    if (of != watched.end()) {
      line = namedFor(targets[*of], std::move(line));
    } else {
      for (std::size_t t : watched) line = namedFor(targets[t], std::move(line));
    }
    // A problem matcher reads only between a begin and an end line.
    if (!inCycle) sayAtOnce(cycleBegins);
    printLines(Level::warning, {line});
    if (!inCycle) sayAtOnce(cycleEnds);
  };
  Follow follow;
  if (findAgain) {
    follow = [&]() -> std::optional<Followed> {
      std::optional<Wanted> wanted = findAgain(notice);
      if (!wanted) return std::nullopt;
      return takeWanted(std::move(*wanted), targets, watched, live, options, notice);
    };
  }
  return fail(watchFolders(folders, {pollMs, std::move(followed)}, {firstPass, runCycle, notice, follow}));
}

std::vector<Target> namedTargets(const std::vector<std::string>& folders, const WorkDir& workDir,
                                 const std::optional<Naming>& rootNaming) {
  std::vector<Target> targets;
  ClassFiles classFiles;
  for (const std::string& folder : folders) {
    Target target = folderTarget(folder, workDir);
    if (rootNaming && !target.namings.empty()) target.namings.push_back(*rootNaming);
    addTarget(targets, classFiles, std::move(target));
  }
  return targets;
}

// Each list file's folder, for the file's own name: an editor's save replaces it.
std::vector<FollowedFolder> listFilesFollowed(const std::vector<FolderArgument>& arguments,
                                              const WorkDir& workDir) {
  std::vector<FollowedFolder> followed;
  for (const FolderArgument& argument : arguments) {
    if (!argument.listFile) continue;
    const std::optional<std::string> full = fullPathOf(argument.text, workDir.named);
    if (!full) continue;
    followed.push_back({parentOf(*full, nativePathStyle), lastNameOf(*full, nativePathStyle)});
  }
  return followed;
}

// A watch over list files reads them again when one is saved: the folders
// added to them join the watch, those taken out leave it.
FindAgain listFinder(const std::vector<FolderArgument>& arguments, const WorkDir& workDir,
                     const std::optional<Naming>& rootNaming) {
  return [arguments, workDir, rootNaming](const WatchNotice& notice) -> std::optional<Wanted> {
    std::vector<std::string> folders;
    std::vector<Failure> warnings;
    for (const FolderArgument& argument : arguments) {
      if (!argument.listFile) {
        folders.push_back(argument.text);
      } else if (std::optional<Failure> failure = readListFile(argument.text, folders, &warnings)) {
        // Between an editor's delete and its write, say: the folders stay as they were.
        notice(*failure);
        return std::nullopt;
      }
    }
    for (const Failure& warning : warnings) notice(warning);
    return Wanted{namedTargets(folders, workDir, rootNaming), listFilesFollowed(arguments, workDir)};
  };
}

// The project mode: the folders whose classes the project has, each under
// its source root, run as a list of them named from the root would be.
std::vector<Target> projectTargets(const ProjectFolders& project, const WorkDir& workDir) {
  std::vector<Target> targets;
  ClassFiles classFiles;
  for (const ProjectFolder& folder : project.folders) {
    std::string named = relativePath(workDir.named, folder.folder, nativePathStyle);
    Target target = folderTarget(named.empty() ? folder.folder : named, workDir);
    target.root = folder.root;
    target.packageBefore = folder.packageBefore;
    addTarget(targets, classFiles, std::move(target));
  }
  return targets;
}

std::vector<FollowedFolder> followedOf(const std::vector<std::string>& folders) {
  std::vector<FollowedFolder> followed;
  followed.reserve(folders.size());
  for (const std::string& folder : folders) followed.push_back({folder, std::nullopt});
  return followed;
}

// A watch at the root finds the project's folders again as its settings, its
// source roots and its classes change.
FindAgain projectFinder(const WorkDir& workDir, const std::optional<SourceRoot>& sourceRoot) {
  return [workDir, sourceRoot](const WatchNotice& notice) -> std::optional<Wanted> {
    const Naming fromRoot{workDir.named, "."};
    const ProjectRoots roots = projectRootsAt(workDir.named, sourceRoot);
    if (roots.failure) notice(namedAsGiven(*roots.failure, fromRoot));
    // Settings removed for a moment (an editor's save) or unreadable: the watch goes on as it was.
    if (roots.failure || !roots.isProject) return std::nullopt;
    const ProjectFolders project = projectFolders(roots.roots);
    for (const Failure& warning : project.warnings) notice(namedAsGiven(warning, fromRoot));
    Wanted wanted{projectTargets(project, workDir),
                  followedOf(projectFollowed(workDir.named, roots.roots, project.walked))};
    wanted.keep = [sources = roots.roots](const Target& target) {
      return keptByProject(target.folder, classFileOf(target), sources);
    };
    return wanted;
  };
}

int runProject(const std::vector<SourceRoot>& roots, const WorkDir& workDir, RunOptions options,
               const CommandLine& commandLine, const std::optional<SourceRoot>& sourceRoot) {
  const ProjectFolders project = projectFolders(roots);
  const Naming fromRoot{workDir.named, "."};
  // In a watch, an editor's problem matcher reads only between a begin and an end line.
  if (commandLine.watch && !project.warnings.empty()) sayAtOnce(cycleBegins);
  for (const Failure& warning : project.warnings)
    printLines(Level::warning, {namedAsGiven(warning, fromRoot)});
  if (commandLine.watch && !project.warnings.empty()) sayAtOnce(cycleEnds);
  // A project whose sources are nowhere (a source root mistyped) has no class
  // that --check could find out of date: that is no success.
  if (project.rootsListed == 0) {
    std::string named;
    for (const SourceRoot& root : roots) named += (named.empty() ? "" : ", ") + quoted(root.named);
    return fail({"project at " + quoted("."), "none of its source roots (" + named + ") can be listed"});
  }
  for (const Failure& failure : project.failures) fail(namedAsGiven(failure, fromRoot));
  std::vector<Target> targets = projectTargets(project, workDir);
  if (targets.empty()) {
    std::string named;
    for (const SourceRoot& root : roots) named += (named.empty() ? "" : ", ") + quoted(root.named);
    printLines(Level::warning,
               {{"no class made by embedgen below the source roots " + named,
                 "the project mode makes the classes a game has: make an asset folder's first class by "
                 "naming it once, as in embedgen src/world/forest"}});
  }
  options.severalFolders = targets.size() > 1;
  options.watch = commandLine.watch;
  if (options.watch) {
    return watchTargets(targets, options, commandLine.pollMs, projectFinder(workDir, sourceRoot),
                        followedOf(projectFollowed(workDir.named, roots, project.walked)));
  }
  Tally tally;
  tally.failed += project.failures.size();
  const int status = worse(project.failures.empty() ? 0 : 1, runFolders(targets, options, nullptr, &tally));
  if (!options.quiet) {
    const std::size_t classes = tally.written + tally.upToDate + tally.stale + tally.failed;
    std::string line = "embedgen: " + std::to_string(classes) + (classes == 1 ? " class: " : " classes: ");
    line += options.check ? std::to_string(tally.upToDate) + " up to date, " + std::to_string(tally.stale) +
                                " not up to date, "
                          : std::to_string(tally.written) + " written, " + std::to_string(tally.upToDate) +
                                " up to date, ";
    line += std::to_string(tally.failed) + " failed\n";
    std::fputs(line.c_str(), stderr);
  }
  return status;
}

}  // namespace

int runGenerator(std::vector<std::string> arguments) {
  const bool outputOpen = openStandardStreams();
  // Before the first write of any kind: an answer or a warning sent to a file
  // past the limit fails like the trace, not by the signal.
  failWritesPastSizeLimit();
  CommandLine commandLine = readCommandLine(std::move(arguments));
  switch (commandLine.request) {
    case Request::refused: return fail(*commandLine.refusal);
    case Request::help: return answer(outputOpen, usageText(), "help");
    case Request::version: return answer(outputOpen, versionText(), "version");
    case Request::run: break;
  }
  if (!commandLine.quiet && !outputOpen) return fail(traceFailure(EBADF));

  std::vector<std::string> folders;
  for (const FolderArgument& argument : commandLine.folders) {
    if (!argument.listFile) {
      folders.push_back(argument.text);
    } else if (auto failure = readListFile(argument.text, folders)) {
      return fail(*failure);
    }
  }
  const bool relative =
      commandLine.folders.empty() ||
      std::any_of(folders.begin(), folders.end(),
                  [](const std::string& f) { return !isAbsolutePath(f, nativePathStyle); }) ||
      (commandLine.sourceRoot && !isAbsolutePath(*commandLine.sourceRoot, nativePathStyle));
  WorkDir workDir;
  if (relative) {
    errno = 0;
    const std::optional<std::string> physical = currentWorkDir();
    const std::optional<std::string> named = physical ? shellWorkDir() : std::nullopt;
    if (!named && commandLine.folders.empty()) {
      const int error = errno;
      printLines(Level::error, {{"cannot fetch the working directory", errorText(error)}});
      return error != 0 ? error : 1;
    }
    // Named folders that need no working directory are still processed.
    if (!named) workDir.failure = Failure{"cannot fetch the working directory", errorText(errno)};
    workDir.named = named.value_or("");
    workDir.physical = physical.value_or("");
  }

  RunOptions options{commandLine.check, commandLine.quiet, std::nullopt, "", workDir.named, narrowCodePage()};
  if (commandLine.sourceRoot) {
    const Target root = folderTarget(*commandLine.sourceRoot, workDir);
    if (root.failure) return fail({"source root " + quoted(*commandLine.sourceRoot), root.failure->why});
    options.sourceRoot = root.folder;
    options.sourceRootNamed = *commandLine.sourceRoot;
  }
  // A source root named relative is named so too in the messages of a folder
  // named relative, though it need not lie below the folder's parent.
  std::optional<Naming> rootNaming;
  if (commandLine.sourceRoot && !isAbsolutePath(*commandLine.sourceRoot, nativePathStyle)) {
    std::string shown = relativePath(workDir.named, *options.sourceRoot, nativePathStyle);
    if (!shown.empty()) rootNaming = Naming{*options.sourceRoot, std::move(shown)};
  }
  if (commandLine.folders.empty()) {
    std::optional<SourceRoot> root;
    if (options.sourceRoot) root = SourceRoot{*options.sourceRoot, *commandLine.sourceRoot};
    const ProjectRoots project = projectRootsAt(workDir.named, root);
    if (project.failure) return fail(namedAsGiven(*project.failure, {workDir.named, "."}));
    for (const Failure& warning : project.warnings) printLines(Level::warning, {warning});
    if (project.isProject) return runProject(project.roots, workDir, options, commandLine, root);
  }
  std::vector<Target> targets;
  // Lists that name no folder leave nothing to do: not the working directory.
  if (commandLine.folders.empty()) targets.push_back(workDirTarget(workDir.physical, workDir.named));
  std::vector<Target> named = namedTargets(folders, workDir, rootNaming);
  std::move(named.begin(), named.end(), std::back_inserter(targets));
  options.severalFolders = targets.size() > 1;
  options.watch = commandLine.watch;
  if (!options.watch) return runFolders(targets, options);
  std::vector<FollowedFolder> followed = listFilesFollowed(commandLine.folders, workDir);
  if (followed.empty()) return watchTargets(targets, options, commandLine.pollMs);
  return watchTargets(targets, options, commandLine.pollMs,
                      listFinder(commandLine.folders, workDir, rootNaming), std::move(followed));
}

}  // namespace embedgen
