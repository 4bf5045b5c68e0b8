#pragma once

#include <string>
#include <string_view>

namespace embedgen {

// A problem that ends the run. The driver prints it as
// "embedgen: error: <what>: <why>".
struct Failure {
  std::string what;
  std::string why;
};

// The system's text for an error number.
std::string errorText(int errorNumber);

// A name as error lines show it: in double quotes, so that spaces at its ends show.
std::string quoted(std::string_view name);

// The text with every byte that a terminal would act on spelled out as \xHH:
// controls of either range, bytes that are no UTF-8 and the line separators.
std::string printable(std::string_view text);

}  // namespace embedgen
