#include <algorithm>
#include <string_view>

#include "driver/driver.h"
#include "platform/platform.h"
#include "util/ascii.h"

namespace embedgen {

std::string classNameOf(std::string dirName) {
  if (!dirName.empty()) dirName[0] = asciiUpper(dirName[0]);
  return "x" + dirName;
}

std::string outputPathOf(std::string parentPath, std::string className) {
  // "../" as the class file of the working directory has always been named.
  const char* separator = nativePathStyle == PathStyle::windows && parentPath != ".." ? "\\" : "/";
  return parentPath + separator + className + ".as";
}

}  // namespace embedgen
