/*
 * Turns the program's arguments into a CommandLine. A lone help or version form answers at once;
 * otherwise a Reader walks the arguments in order, with takeOption and its helpers setting flags
 * and the source root, and other arguments becoming folders or @FILE list arguments. Any helper
 * that refuses replaces the whole result with a refusal, which readCommandLine returns at once.
 * Conflicts between options are checked only after every argument is read. foldersListedIn reads
 * an @FILE's text, and usageText and versionText give what --help and --version print.
 */
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "driver/driver.h"
#include "util/ascii.h"
#include "watch/watch.h"

namespace embedgen {

namespace {

// The spellings that users of other tools type first.
constexpr std::array<std::string_view, 5> helpForms{"--help", "-h", "-help", "-?", "/?"};
// Like helpForms, these match only exactly, case included: both "-v" and "-V" ask for the version,
// but "-VERSION" does not.
constexpr std::array<std::string_view, 4> versionForms{"--version", "-V", "-v", "-version"};
// Windows' own forms, in any case; elsewhere an argument starting with '/' is a path.
constexpr std::array<std::string_view, 2> windowsHelpForms{"/h", "/help"};
constexpr std::array<std::string_view, 2> windowsVersionForms{"/v", "/version"};

// One template serves arrays of any length; the comparison is exact, byte for byte.
template <std::size_t n>
bool isOneOf(const std::array<std::string_view, n>& forms, std::string_view argument) {
  return std::find(forms.begin(), forms.end(), argument) != forms.end();
}

// Works out which request one argument makes on its own, giving run for anything that is not a
// help or version form. Windows' slash forms are compared ignoring ASCII case, so "/HELP" and
// "/Version" answer there, while on other systems they give run.
Request standAloneRequest(const std::string& argument, PathStyle style) {
  if (isOneOf(helpForms, argument)) return Request::help;
  if (isOneOf(versionForms, argument)) return Request::version;
  if (style == PathStyle::windows) {
    const auto is = [&argument](std::string_view form) { return equalIgnoringAsciiCase(argument, form); };
    if (std::any_of(windowsHelpForms.begin(), windowsHelpForms.end(), is)) return Request::help;
    if (std::any_of(windowsVersionForms.begin(), windowsVersionForms.end(), is)) return Request::version;
  }
  return Request::run;
}

// The result carries only the refusal: options and folders read before it are dropped.
CommandLine refusal(std::string what, std::string why) {
  CommandLine commandLine;
  commandLine.request = Request::refused;
  commandLine.refusal = Failure{std::move(what), std::move(why)};
  return commandLine;
}

// Given as the reason whenever an option is unknown.
constexpr std::string_view seeHelp = "embedgen --help lists the options";

// Reads the command line in order; `at` moves past the arguments an option takes.
struct Reader {
  // Refers to readCommandLine's own copy of the arguments, which outlives the Reader.
  const std::vector<std::string>& arguments;
  // takeSourceRoot advances this past a value it consumes, and the main loop's increment then
  // steps beyond that value.
  std::size_t at = 0;
  CommandLine result;
};

// False when the command line is refused (result.refusal says why).
bool takeSourceRoot(Reader& reader, const std::string& option, std::optional<std::string> value) {
  // Without an attached value, the next argument is taken as the folder whatever it looks like, so
  // "-s -q" makes "-q" the root. The checks then run in this order: value missing, root given
  // twice, value empty.
  if (!value) {
    if (reader.at + 1 >= reader.arguments.size()) {
      reader.result = refusal("option " + option, "it needs the source root folder after it");
      return false;
    }
    value = reader.arguments[++reader.at];
  }
  if (reader.result.sourceRoot) {
    reader.result = refusal("option " + option, "the source root is given twice");
    return false;
  }
  if (value->empty()) {
    reader.result = refusal("option " + option, "an empty argument names no folder");
    return false;
  }
  reader.result.sourceRoot = std::move(*value);
  return true;
}

// --poll or --poll=MS: a whole number of milliseconds, at least one.
bool takePoll(Reader& reader, const std::string& argument) {
  unsigned ms = defaultPollMs;
  // Only "--poll=..." is longer than six characters, since takeOption sends nothing else here, so
  // plain --poll keeps the default; substr(7) skips "--poll=".
  if (argument.size() > 6) {
    const std::string value = argument.substr(7);
    // One day: 86,400,000 ms.
    constexpr unsigned longest = 24u * 60 * 60 * 1000;
    ms = 0;
    for (char c : value) {
      // Stopping once ms passes longest keeps ms * 10 + 9 at most 864,000,009 for a 32-bit
      // unsigned, so it cannot wrap. A non-digit zeroes ms so the check below refuses it. For
      // example, "--poll=250" steps through 2, 25 and 250, while "--poll=1e3" stops at 'e'.
      if (c < '0' || c > '9' || ms > longest) {
        ms = 0;
        break;
      }
      ms = ms * 10 + static_cast<unsigned>(c - '0');
    }
    // This refuses "--poll=", "--poll=0", any non-digit and any value above one day, such as
    // 86400001.
    if (value.empty() || ms == 0 || ms > longest) {
      reader.result = refusal("option " + quoted(argument), "it takes milliseconds from 1 to 86400000");
      return false;
    }
  }
  // Set even for plain --poll, so readCommandLine can refuse --poll without --watch.
  reader.result.pollMs = ms;
  return true;
}

// -c, -q and -s in one argument, as getopt takes them: "-cq", "-qs src", "-ssrc".
bool takeShortOptions(Reader& reader, const std::string& argument) {
  // Each letter after '-' is an option, so "-cqw" sets three flags.
  for (std::size_t i = 1; i < argument.size(); ++i) {
    switch (argument[i]) {
      case 'c': reader.result.check = true; break;
      case 'q': reader.result.quiet = true; break;
      case 'w': reader.result.watch = true; break;
      // The rest of the argument is the root ("-ssrc" gives "src"); when 's' ends the argument,
      // takeSourceRoot takes the next one. Either way nothing after 's' is read as a flag, hence
      // the return.
      case 's': {
        std::optional<std::string> value;
        if (i + 1 < argument.size()) value = argument.substr(i + 1);
        return takeSourceRoot(reader, "-s", std::move(value));
      }
      // One unknown letter refuses the whole argument, which the message quotes.
      default:
        reader.result = refusal("unknown option " + quoted(argument), std::string(seeHelp));
        return false;
    }
  }
  return true;
}

bool takeOption(Reader& reader, const std::string& argument) {
  if (argument == "--check") {
    reader.result.check = true;
  } else if (argument == "--quiet") {
    reader.result.quiet = true;
  } else if (argument == "--watch") {
    reader.result.watch = true;
  } else if (argument == "--poll" || argument.rfind("--poll=", 0) == 0) {
    return takePoll(reader, argument);
  } else if (argument == "--source-root") {
    return takeSourceRoot(reader, argument, std::nullopt);
  } else if (argument.rfind("--source-root=", 0) == 0) {
    // The value is everything after the first '='; an empty one is refused by takeSourceRoot.
    return takeSourceRoot(reader, "--source-root", argument.substr(argument.find('=') + 1));
  } else if (argument.size() > 1 && argument[1] != '-') {
    return takeShortOptions(reader, argument);
  } else {
    reader.result = refusal("unknown option " + quoted(argument), std::string(seeHelp));
    return false;
  }
  return true;
}

}  // namespace

CommandLine readCommandLine(std::vector<std::string> arguments, PathStyle style) {
  // A lone help or version form is the whole request; anywhere else in the line, the loop refuses
  // it.
  if (arguments.size() == 1 && standAloneRequest(arguments[0], style) != Request::run) {
    CommandLine commandLine;
    commandLine.request = standAloneRequest(arguments[0], style);
    return commandLine;
  }
  Reader reader{arguments, 0, {}};
  bool optionsEnded = false;
  for (; reader.at < arguments.size(); ++reader.at) {
    const std::string& argument = arguments[reader.at];
    // After "--" nothing is an option, not even a help form or an @FILE.
    const bool option = !optionsEnded && !argument.empty() && argument[0] == '-';
    // Any help or version form before "--", option or not, refuses the line, so "x --help" is not
    // a run.
    if (!optionsEnded && standAloneRequest(argument, style) != Request::run) {
      return refusal("option " + argument, "--help and --version stand alone on the command line");
    }
    if (option && argument == "--") {
      optionsEnded = true;
    } else if (option) {
      if (!takeOption(reader, argument)) return reader.result;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '@') {
      reader.result.folders.push_back({argument.substr(1), true});
    } else {
      reader.result.folders.push_back({argument, false});
    }
  }
  // Checked after every argument, so "--check --watch" and "--watch --check" are refused alike.
  if (reader.result.watch && reader.result.check) {
    return refusal("options --watch and --check",
                   "a watch writes the classes, a check writes nothing: give one");
  }
  // pollMs is set by any --poll, with or without a value.
  if (reader.result.pollMs && !reader.result.watch) {
    return refusal("option --poll", "it says how a watch finds changes: give --watch with it");
  }
  return reader.result;
}

std::optional<std::vector<std::string>> foldersListedIn(std::string_view text) {
  // A NUL never stands in a path: this is UTF-16, as some Windows shells save text.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // The UTF-8 byte-order mark, dropped only at the very start of the text.
  constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, byteOrderMark.size()) == byteOrderMark) text.remove_prefix(byteOrderMark.size());
  std::vector<std::string> folders;
  // Having '\r' among the blanks trims the CR of a CR LF line end.
  constexpr const char* blanks = " \t\r";
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without '\n' takes the rest of the text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t first = line.find_first_not_of(blanks);
    // A line of blanks only is skipped.
    if (first == std::string_view::npos) continue;
    // find_last_not_of cannot fail here, because find_first_not_of did not. For example, " a b \r"
    // gives "a b": inner blanks stay.
    line = line.substr(first, line.find_last_not_of(blanks) - first + 1);
    folders.emplace_back(line);
  }
  // An empty text gives an empty list rather than nothing; only text holding a NUL gives nothing.
  return folders;
}

std::string usageText() {
  return "Usage: embedgen [OPTION]... [FOLDER]...\n"
         "       embedgen --help | --version\n"
         "\n"
         "Writes the asset class of each ActionScript 3 asset FOLDER (without one, the\n"
         "current folder): x<Folder>.as in the folder's parent, class x<Folder>, which\n"
         "embeds the folder's pictures (png, jpg), sprites (xms), animations (xma) and\n"
         "creatures (anm) and hands them to the game's top-level class gfxLoad. The\n"
         "package is the parent folder's name (none for a parent named src), or with\n"
         "--source-root the path from the source root. It prints a trace of every entry.\n"
         "\n"
         "  -c, --check             write nothing; exit 4 when a class file is not up to date\n"
         "  -q, --quiet             print only what changed: no trace, a line for each\n"
         "                          class written, none for one up to date\n"
         "  -s, --source-root=DIR   the package is the path from DIR to the folder's parent\n"
         "  -w, --watch             after the first run, make a folder's class again each\n"
         "                          time its assets change, until ended (Ctrl-C)\n"
         "      --poll[=MS]         with --watch: look for changes every MS milliseconds\n"
         "                          (1000) instead of using the system's change events\n"
         "  @FILE                   read FOLDER arguments from FILE, one per line\n"
         "  --                      end of options: what follows are folders\n"
         "  -h, --help              print this help\n"
         "  -V, --version           print the version\n"
         "\n"
         "With no FOLDER at a project's root (it holds asconfig.json, or --source-root\n"
         "names it or a folder below it), every class that embedgen made below the\n"
         "source roots (asconfig.json's source-path, else src) is made again, each\n"
         "folder's package from its source root; an asset folder's first class is made\n"
         "by naming the folder once.\n"
         "\n"
         "Each FOLDER is processed as `cd FOLDER && embedgen` would process it, named\n"
         "by the path as given (a link is not followed for naming), in the order given;\n"
         "one that fails does not stop the others.\n"
         "\n"
         "Exit status: 0 written or up to date; 1 a folder failed, its class file as it\n"
         "was unless the error says otherwise; 3 written, but the trace's last line\n"
         "lost; 4 with --check, a class file not up to date; the system's error number\n"
         "when the working directory cannot be fetched; 128 + signal when ended by one\n"
         "(on Windows, Ctrl-C: 0xC000013A).\n"
         "\n"
         "Manual: man embedgen, or README.md: in share/doc/embedgen from a .tar.gz,\n"
         "/usr/share/doc/embedgen/README.md.gz from the .deb, beside embedgen.exe in\n"
         "the .zip, at the top of the npm package.\n";
}

// EMBEDGEN_VERSION must expand to a string literal, which is joined with its neighbours at compile
// time.
std::string versionText() { return "embedgen " EMBEDGEN_VERSION "\n"; }

}  // namespace embedgen
