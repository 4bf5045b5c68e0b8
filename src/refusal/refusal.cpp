/*
 * Decides why a folder's class cannot be made, at two points of the run. refusalBeforeListing
 * checks the path, its code page and where the class file goes, and returns the first of these
 * that fails. refusalsOf runs once the listing is done. It stops at the first refusal of the
 * folder itself and marks it ofTheFolder. Otherwise it gathers the entry refusals and the name
 * checks into one list, in which entryRefusal supplies each refused entry's reason.
 */
#include "refusal/refusal.h"

#include <utility>

#include "platform/platform.h"

namespace embedgen {

std::string entryRefusal(const EntryInfo& info) {
  switch (info.type) {
    case EntryType::namedPipe: return "a named pipe, not a file";
    case EntryType::socket: return "a socket, not a file";
    case EntryType::device: return "a device, not a file";
    case EntryType::linkToNothing: return "a link that leads nowhere, not a file";
    // Any other type reports the entry's recorded error through errorText, so an ELOOP reads "Too
    // many levels of symbolic links".
    default: return "cannot be looked at: " + errorText(info.error);
  }
}

std::optional<Failure> refusalBeforeListing(const FolderToList& folder) {
  if (auto refused = pathRefusal(folder.what, folder.path)) return refused;
  if (auto refused = codePageRefusal(folder.codePage, folder.what + " " + quoted(folder.path), folder.path)) {
    return refused;
  }
  if (folder.trace && isStandardOutput(folder.classFile)) {
    return Failure{"standard output is the class file " + quoted(folder.classFile),
                   "send the trace elsewhere"};
  }
  return std::nullopt;
}

// The folder's own names first: without them there are no names to check.
// Names that the code page cannot spell are said alone, as the other rules
// would read them in the wrong bytes.
Refusals refusalsOf(const ListedFolder& folder, ClassNames& names) {
  // Each refusal of the folder returns at once with ofTheFolder set, so none of the later rules
  // runs and no entry is reported.
  if (auto problem = splitProblem(folder.path, nativePathStyle, folder.what))
    return {{std::move(*problem)}, true};
  // Only a folder where the listing found nothing at all is refused here; a single refused entry
  // lets it go on, and that entry is reported below.
  if (folder.projectRole && folder.scan.refused.empty() && catalogueIsEmpty(folder.scan.catalogue)) {
    return {{{folder.what + " " + quoted(folder.path),
              "a project's root or source root (" + *folder.projectRole +
                  "), with no asset of its own: run embedgen at the project's root, which takes the project "
                  "mode with an asconfig.json there or with --source-root DIR, or name the asset folders"}},
            true};
  }
  if (folder.sourceRoot) {
    PackageUnderRoot package = packageUnder(*folder.sourceRoot, folder.path, nativePathStyle);
    if (package.failure) return {{std::move(*package.failure)}, true};
    // names.package is written only after packageUnder succeeds, and classOfAnotherFolder below
    // reads names with the package already in place.
    names.package = std::move(package.package);
  }
  if (auto problem = classOfAnotherFolder(folder, names)) return {{std::move(*problem)}, true};
  std::vector<Failure> refused = codePageRefusals(folder.codePage, folder.scan.catalogue);
  if (!refused.empty()) return {refused};
  // The refused entries come before the failures of checkNames in the list, and ofTheFolder stays
  // false for both.
  for (const RefusedEntry& entry : folder.scan.refused)
    refused.push_back({quoted(entry.name), entryRefusal(entry.info)});
  for (Failure& failure : checkNames(folder.scan.catalogue, names)) refused.push_back(std::move(failure));
  return {refused};
}

}  // namespace embedgen
