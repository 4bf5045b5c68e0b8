#include <algorithm>
#include <string_view>

#include "classgen/as3_names.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "util/ascii.h"

namespace embedgen {

// Texture packers, Android and Xcode name folders atlas@2x or mipmap-hdpi,
// and users cannot rename them: the class name is made as the variable names
// are, by the same rule, so that a folder's name gives no class the compiler
// would reject where it would take the variables of a file of that name.
std::string classNameOf(std::string dirName) {
  if (!dirName.empty()) dirName[0] = asciiUpper(dirName[0]);
  std::string className = "x";
  appendVariableName(className, dirName);
  return className;
}

std::string outputPathOf(std::string parentPath, std::string className) {
  // "../" as the class file of the working directory has always been named.
  const char* separator = nativePathStyle == PathStyle::windows && parentPath != ".." ? "\\" : "/";
  return parentPath + separator + className + ".as";
}

}  // namespace embedgen
