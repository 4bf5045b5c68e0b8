#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/dir_reader.h"
#include "util/ascii.h"

namespace embedgen {

namespace {

// macOS keeps a file's metadata beside it as "._<name>" on every volume of
// another kind, a share and a zip: no asset, though named like one. Only such
// names are opened, so the listing costs what it did.
// A "._" file that cannot be read cannot be told from a picture: it is refused.
EntryInfo appleDoubleCheck(FolderListing& listing, std::string_view name, bool& appleDouble) {
  appleDouble = false;
  if (name.size() <= 2 || name[0] != '.' || name[1] != '_') return {EntryType::file};
  constexpr std::string_view magic("\x00\x05\x16\x07", 4);
  const int error = fileStartsWith(listing, magic, appleDouble);
  if (error != 0) return {EntryType::unreachable, error};
  return {EntryType::file};
}

// An entry named as an asset that is no file, kept until the refusals can be
// put in the class's order.
struct Refused {
  AssetKind kind;
  std::string name;
  EntryInfo info;
};

// Files of no known kind, by extension: sounds and fonts beside the pictures
// are the commonest surprise, which the run's summary names.
using LeftOut = std::unordered_map<std::string, std::size_t>;

// Hidden files (.DS_Store, .gitkeep) are the system's or the tools', not the user's.
void countLeftOut(LeftOut& leftOut, FolderListing& listing, std::string_view name) {
  if (name.empty() || name.front() == '.') return;
  if (entryInfo(listing).type != EntryType::file) return;
  ++leftOut[fileExtensionOf(name)];
}

void catalogueEntry(ScanResult& result, std::vector<Refused>& refused, LeftOut& leftOut,
                    FolderListing& listing, std::string_view name, std::string_view extension) {
  const std::optional<AssetKind> kind = kindOfExtension(extension);
  if (!kind) {
    countLeftOut(leftOut, listing, name);
    return;
  }
  EntryInfo info = entryInfo(listing);
  bool appleDouble = false;
  if (info.type == EntryType::file) info = appleDoubleCheck(listing, name, appleDouble);
  if (appleDouble) {
    ++result.appleDouble;
  } else if (info.type == EntryType::file) {
    appendName(namesOf(result.catalogue, *kind), name);
  } else if (info.type != EntryType::folder) {
    // Embedded, it would fail the compiler, or hang it on opening a pipe.
    refused.push_back({*kind, std::string(name), info});
  }
}

// One order on every system, whatever order the listing gave: the class's,
// kind by kind.
// The refused names are put in order by the catalogue's own sort, which
// builds each name's key once: a comparison that built two keys each time
// took seconds on a folder of 200,000 links that lead nowhere.
void putInOrder(ScanResult& result, const std::vector<Refused>& refused) {
  sortCatalogue(result.catalogue);
  for (AssetKind kind : allKinds) {
    NameList names;
    std::vector<const Refused*> entries;
    for (const Refused& entry : refused) {
      if (entry.kind != kind) continue;
      appendName(names, entry.name);
      entries.push_back(&entry);
    }
    for (std::size_t i : nameOrder(names)) {
      result.refused.push_back({entries[i]->name, entries[i]->info});
    }
  }
}

}  // namespace

std::string fileExtensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = asciiLower(c);
  return extension;
}

ScanResult scanAssets(const std::string& folder, const std::string& workDir, EntryTrace trace) {
  ScanResult result;
  int error = 0;
  // Closed on every way out: a run out of memory part-way leaves no reading thread behind.
  const auto close = [](FolderListing* open) { closeListing(open); };
  std::unique_ptr<FolderListing, decltype(close)> listing(openListing(folder.c_str(), error), close);
  if (listing == nullptr) {
    result.failure = Failure{"cannot list folder " + quoted(workDir), errorText(error)};
    return result;
  }
  result.opened = true;
  std::vector<Refused> refused;
  LeftOut leftOut;
  bool listedAny = false;
  std::string_view name;
  while (nextEntry(*listing, name, error)) {
    listedAny = true;
    const std::string extension = extensionOf(name);
    if (trace != nullptr && !trace(name, extension)) {
      result.failure = Failure{"cannot write the trace", errorText(errno)};
      break;
    }
    catalogueEntry(result, refused, leftOut, *listing, name, extension);
  }
  if (error != 0) result.failure = Failure{"cannot list folder " + quoted(workDir), errorText(error)};
  // A removed folder lists nothing, not even ".", and has no links left; both
  // are asked, as some file systems list no dots or count no links.
  if (!result.failure && !listedAny && folderRemoved(*listing)) {
    result.failure = Failure{"cannot list folder " + quoted(workDir), errorText(ENOENT)};
  }
  listing.reset();
  if (result.failure) return result;
  putInOrder(result, refused);
  result.leftOut.assign(leftOut.begin(), leftOut.end());
  std::sort(result.leftOut.begin(), result.leftOut.end());
  return result;
}

}  // namespace embedgen

namespace embedgen {

WalkedFolder listForWalk(const std::string& folder, bool (*keep)(std::string_view name)) {
  WalkedFolder walked;
  FolderListing* listing = openListing(folder.c_str(), walked.error);
  if (listing == nullptr) return walked;
  std::string_view name;
  while (nextEntry(*listing, name, walked.error)) {
    if (name == "." || name == "..") continue;
    if (entryIsOwnFolder(*listing)) {
      walked.folders.emplace_back(name);
    } else if (keep(name)) {
      walked.files.emplace_back(name);
    }
  }
  closeListing(listing);
  return walked;
}

}  // namespace embedgen

namespace embedgen {

bool catalogueIsEmpty(const AssetCatalogue& catalogue) {
  return std::all_of(catalogue.lists.begin(), catalogue.lists.end(),
                     [](const NameList& list) { return nameCount(list) == 0; });
}

}  // namespace embedgen
