#include <algorithm>
#include <string_view>

#include "classgen/as3_names.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "util/ascii.h"

namespace embedgen {

// Texture packers, Android and Xcode name folders atlas@2x or mipmap-hdpi,
// and users cannot rename them: each character that cannot stand in an
// identifier becomes one '_', as in the variable names. The class and its file
// stand at the head of the file, so characters beyond U+FFFF stay.
std::string classNameOf(std::string dirName) {
  if (!dirName.empty()) dirName[0] = asciiUpper(dirName[0]);
  std::string className = "x";
  for (std::size_t at = 0; at < dirName.size();) {
    const std::size_t start = at;
    if (identifierPlaceOf(nextCodePoint(dirName, at)) == IdentifierPlace::nowhere) {
      className += '_';
    } else {
      className.append(dirName, start, at - start);
    }
  }
  return className;
}

std::string outputPathOf(std::string parentPath, std::string className) {
  // "../" as the class file of the working directory has always been named.
  const char* separator = nativePathStyle == PathStyle::windows && parentPath != ".." ? "\\" : "/";
  return parentPath + separator + className + ".as";
}

}  // namespace embedgen
