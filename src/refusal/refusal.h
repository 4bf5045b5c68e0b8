#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/catalogue.h"
#include "classgen/classgen.h"
#include "util/failure.h"
#include "util/path.h"

// Every reason why a folder's class cannot be made is decided in this room:
// a new refusal goes here, and the run asks refusalsOf at one point, after
// the listing's trace, so the trace up to a refusal is the same whichever
// rule refused.
namespace embedgen {

// A folder about to be listed, as the run sees it.
struct FolderToList {
  std::string path;       // full, as the messages name it
  std::string what;       // how the messages call it: "working directory" or "folder"
  unsigned codePage;      // of the process
  std::string classFile;  // where its class goes
  bool trace;             // the run writes a trace to standard output
};

// Why the folder cannot even be listed: a path the system cannot carry, a name
// the code page cannot spell, or standard output being its class file, which
// the trace's first line would already have written to.
std::optional<Failure> refusalBeforeListing(const FolderToList& folder);

// A folder whose listing is done, as the run sees it.
struct ListedFolder {
  std::string path;        // full, as the messages name it
  std::string what;        // how the messages call it: "working directory" or "folder"
  unsigned codePage;       // of the process: only UTF-8 passes every name through
  const ScanResult& scan;  // what the listing found
  // The full path of the source root, if the packages are named from one.
  std::optional<std::string> sourceRoot;
  std::string classFile;  // where its class goes, as the run opens it
  // Why the folder is a project's root or source root, if it is: with no
  // asset, its class would be an empty one beside or above the project.
  std::optional<std::string> projectRole = std::nullopt;
};

struct Refusals {
  std::vector<Failure> failures;  // in the order of the trace's names; none when the class can be made
  // Refused for the folder's own names or package: its entries were not
  // looked at, and the messages name the folder already.
  bool ofTheFolder = false;
};

// Every refusal of the folder's class. Fills in names.package under a source root.
Refusals refusalsOf(const ListedFolder& folder, ClassNames& names);

// A folder named for a run, before its listing.
struct NamedFolder {
  std::string path;       // as the messages name it
  std::string parent;     // the folder that takes its class file
  std::string className;  // the class file's name but for ".as"
  std::string classFile;  // its path, as the messages name it
};

// The class files that the folders of a run have claimed so far.
struct ClassFiles {
  std::unordered_map<std::string, NamedFolder> claimed;
};

// A folder named again runs once; a second folder whose class file is the
// one of another is refused, as one class would lose the other's assets.
struct Claim {
  bool namedBefore = false;
  std::optional<Failure> refusal;
};

// Claims the folder's class file, in time independent of the folders before it.
Claim claimClassFile(ClassFiles& files, const NamedFolder& folder);

// The rules refusalsOf applies, each on its own.

// Why the folder may not replace its class file: the class there embeds the
// assets of another folder beside it that gives the same class name, which a
// run of its own (a build step per folder, a second watch) made. Replacing it
// would make the class flip between the two folders at every build.
std::optional<Failure> classOfAnotherFolder(const ListedFolder& folder, const ClassNames& names);

// Why a text that goes into the trace or the class cannot be used in a process
// of this code page: only UTF-8 passes every name through unchanged, while a
// legacy code page would spell a name in bytes the compiler reads differently
// or not at all. ASCII is the same in every code page. `what` names the text.
std::optional<Failure> codePageRefusal(unsigned codePage, const std::string& what, std::string_view text);

// codePageRefusal for every file name the class would embed.
std::vector<Failure> codePageRefusals(unsigned codePage, const AssetCatalogue& catalogue);

// Why splitWorkDir would give names that are not the folder and its parent, if
// it would: a backslash inside either name on POSIX, where the split still cuts
// at it, or a folder with no parent folder (a root, or directly below one).
// `called` names the folder in the message: "working directory" or "folder".
std::optional<Failure> splitProblem(const std::string& workDir, PathStyle style,
                                    const std::string& called = "working directory");

// The package of a folder's class under a source root: the names from the
// root to the folder's parent, joined with '.'; empty, the top-level package,
// for a folder directly below the root. Both paths are full, as fullPathOf
// gives them. A folder not below the root, or the root itself, is refused.
struct PackageUnderRoot {
  std::string package;
  std::optional<Failure> failure;
};

PackageUnderRoot packageUnder(const std::string& sourceRoot, const std::string& folder, PathStyle style);

// Why an entry named as an asset cannot be embedded: it is no file.
std::string entryRefusal(const EntryInfo& info);

// Every reason why the class built from these names would not compile or would
// let a name escape its string literal; empty when the class is sound.
std::vector<Failure> checkNames(const AssetCatalogue& catalogue, const ClassNames& names);

}  // namespace embedgen
