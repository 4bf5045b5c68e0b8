#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "driver/driver.h"

namespace embedgen {

namespace {

// The spellings that users of other tools type first, Windows' included.
constexpr std::array<std::string_view, 5> helpForms{"--help", "-h", "-help", "-?", "/?"};
constexpr std::array<std::string_view, 4> versionForms{"--version", "-V", "-v", "-version"};

template <std::size_t n>
bool isOneOf(const std::array<std::string_view, n>& forms, const std::string& argument) {
  return std::find(forms.begin(), forms.end(), argument) != forms.end();
}

bool isOption(const std::string& argument) {
  return argument.rfind('-', 0) == 0 || isOneOf(helpForms, argument);
}

}  // namespace

CommandLine readCommandLine(std::vector<std::string> arguments) {
  if (arguments.size() == 1 && isOneOf(helpForms, arguments[0])) return {Request::help, {}, {}};
  if (arguments.size() == 1 && isOneOf(versionForms, arguments[0])) return {Request::version, {}, {}};
  for (const std::string& argument : arguments) {
    if (!isOption(argument)) continue;
    const bool known = isOneOf(helpForms, argument) || isOneOf(versionForms, argument);
    Failure refusal =
        known ? Failure{"option " + argument, "--help and --version stand alone on the command line"}
              : Failure{"unknown option " + argument, "embedgen takes no options but --help and --version"};
    return {Request::refused, std::move(refusal), {}};
  }
  return {Request::run, {}, std::move(arguments)};
}

std::string usageText() {
  return "Usage: embedgen\n"
         "       embedgen --help | --version\n"
         "\n"
         "Writes the asset class of an ActionScript 3 game folder. Run it inside the\n"
         "asset folder, <source root>/<package>/<folder> (or src/<folder> for the\n"
         "top-level package): it writes ../x<Folder>.as, class x<Folder> of that\n"
         "package, which embeds the folder's pictures (png, jpg), sprites (xms),\n"
         "animations (xma) and creatures (anm) and hands them to the game's top-level\n"
         "class gfxLoad. It prints a trace of every entry. The folder is always the\n"
         "current one: other arguments are ignored.\n"
         "\n"
         "Exit status: 0 written or up to date; 1 failed, the class file as it was\n"
         "unless the error says otherwise; 3 written, but the trace's last line lost;\n"
         "the system's error number when the working directory cannot be fetched;\n"
         "128 + signal when ended by one.\n"
         "\n"
         "Manual: man embedgen, or README.md beside the program.\n";
}

std::string versionText() { return "embedgen " EMBEDGEN_VERSION "\n"; }

}  // namespace embedgen
