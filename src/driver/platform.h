#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/failure.h"

// What the system's narrow character set and its console mean for the run.
namespace embedgen {

inline constexpr unsigned utf8CodePage = 65001;

// The code page that the system's narrow functions speak in this process.
// POSIX systems hand names over as the bytes they are, which the class file
// takes as UTF-8.
unsigned narrowCodePage();

// Why a text that goes into the trace or the class cannot be used in a process
// of this code page: only UTF-8 passes every name through unchanged, while a
// legacy code page would spell a name in bytes the compiler reads differently
// or not at all. ASCII is the same in every code page. `what` names the text.
std::optional<Failure> codePageRefusal(unsigned codePage, const std::string& what, std::string_view text);

// codePageRefusal for every file name the class would embed.
std::vector<Failure> codePageRefusals(unsigned codePage, const AssetCatalogue& catalogue);

// While the run lasts, a console given the output shows it as UTF-8; pipes
// and files get the same bytes either way. A console control handler gives
// the user's code page back on Ctrl-C, Ctrl-Break or a closed window, then
// passes the event on to the handlers installed before it and the system's.
void useUtf8Console();

// Gives the console back the output code page it had before useUtf8Console.
// Does nothing when there is nothing to give back, so it may be called on
// every way out, twice, and from a console control handler's thread.
void restoreConsole();

}  // namespace embedgen
