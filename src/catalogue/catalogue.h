#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/failure.h"
#include "util/growing_array.h"

namespace embedgen {

// The order of the kinds is the order of the groups in the class file.
enum class AssetKind { pic, sprite, anim, creature };

inline constexpr std::array<AssetKind, 4> allKinds{AssetKind::pic, AssetKind::sprite, AssetKind::anim,
                                                   AssetKind::creature};

// The names of one kind, packed end to end. A folder of
// hundreds of thousands of assets would otherwise spend a string, a heap
// block and a list slot on each name: 64 bytes for a 17-byte name, and on a
// large folder memory touched for the first time costs more than the work.
struct NameList {
  GrowingArray<char> bytes;        // every name, one after the other
  GrowingArray<std::size_t> ends;  // where each name ends in bytes
};

std::size_t nameCount(const NameList& list);
std::string_view nameAt(const NameList& list, std::size_t index);
void appendName(NameList& list, std::string_view name);

// File names exactly as the listing spells them, one list per kind, each in
// the order of inNameOrder.
struct AssetCatalogue {
  std::array<NameList, allKinds.size()> lists;
};

NameList& namesOf(AssetCatalogue& catalogue, AssetKind kind);
const NameList& namesOf(const AssetCatalogue& catalogue, AssetKind kind);

// True when a comes before b in the order in which NTFS keeps a folder's
// entries: by UTF-16 units upcased one by one (units beyond the BMP as they
// are), a prefix first; names equal but for case by their plain units. Windows
// lists every folder in this order; every system writes the class in it, so
// that one folder gives one class file wherever it is listed.
bool inNameOrder(std::string_view a, std::string_view b);

bool catalogueIsEmpty(const AssetCatalogue& catalogue);

// Where each name goes in the order of inNameOrder: the list's positions, in that order.
std::vector<std::size_t> nameOrder(const NameList& list);

// Puts each list in the order of inNameOrder, the large ones sharing their work space.
void sortCatalogue(AssetCatalogue& catalogue);

// The last three characters in ASCII lower case, or "nope" for names of four
// characters or fewer. No dot is looked for.
std::string extensionOf(std::string_view name);

// What a user calls the file's extension, to say which files were left out:
// the text after the last dot, unless that dot starts the name, in ASCII lower
// case; empty for none.
std::string fileExtensionOf(std::string_view name);

// Appends the name with every '.' but a final one turned into '_': appended,
// for the loops over hundreds of thousands of names that would otherwise
// build a string for each.
void appendIdentifier(std::string& out, std::string_view name);

// The kind that an extension, as extensionOf gives it, stands for.
std::optional<AssetKind> kindOfExtension(std::string_view extension);

// What an entry is once links are followed. Only files can be embedded;
// folders are left out, whatever their names end in; the rest is refused.
enum class EntryType { file, folder, namedPipe, socket, device, linkToNothing, unreachable };

struct EntryInfo {
  EntryType type = EntryType::file;
  int error = 0;  // why an unreachable entry could not be looked at
};

// An entry named as an asset that is no file.
struct RefusedEntry {
  std::string name;
  EntryInfo info;
};

struct ScanResult {
  AssetCatalogue catalogue;
  std::vector<RefusedEntry> refused;  // in the class's order
  std::size_t appleDouble = 0;        // files left out as macOS metadata
  // Files of no kind the class embeds, hidden ones aside, counted by their
  // extension as fileExtensionOf gives it, in the order of the extensions.
  std::vector<std::pair<std::string, std::size_t>> leftOut;
  bool opened = false;  // the folder could be opened for listing
  // Set when the folder could not be listed in full, or the trace not written.
  std::optional<Failure> failure;
};

// Told of every entry in listing order, with its extension as extensionOf
// gives it; false stops the listing, with errno saying why.
using EntryTrace = bool (*)(std::string_view name, std::string_view extension);

// Lists the folder once, tells `trace` of every entry (unless it is null) and
// catalogues the files of a known kind, sorted; the refused entries come in
// the same order. `folder` is the path that the listing opens ("." for the
// working directory, whose full path may be too long to open by); workDir is
// the folder's full path, for the messages.
ScanResult scanAssets(const std::string& folder, const std::string& workDir, EntryTrace trace = nullptr);

// A folder's entries as a walk of the tree needs them: its folders (links to
// folders are neither followed nor counted as folders), and the names of its
// other entries that `keep` picks. `error` is the errno value of a listing
// that failed, part-way or from the start.
struct WalkedFolder {
  std::vector<std::string> folders;
  std::vector<std::string> files;
  int error = 0;
};

WalkedFolder listForWalk(const std::string& folder, bool (*keep)(std::string_view name));

}  // namespace embedgen
