#include <cerrno>
#include <cstring>

#include "classgen/classgen.h"
#include "classgen/file_ops.h"

namespace embedgen {

namespace {

// The class file is a text file: on Windows its lines end in CR LF. We
// translate ourselves so that the bytes compared are the bytes written.
std::string_view fileBytes(std::string_view text, std::string& scratch) {
#ifdef _WIN32
  scratch.clear();
  for (char c : text) {
    if (c == '\n') scratch += '\r';
    scratch += c;
  }
  return scratch;
#else
  (void)scratch;
  return text;
#endif
}

Failure writeFailure(const std::string& classPath, int error) {
  return {"cannot write " + classPath, errorText(error != 0 ? error : EIO)};
}

// True when the file at path holds exactly the class text already.
bool holdsText(const std::string& path, const AssetCatalogue& catalogue, const ClassNames& names) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string scratch;
  std::string read;
  const bool same = emitClassText(catalogue, names, [&](std::string_view text) {
    const std::string_view expected = fileBytes(text, scratch);
    read.resize(expected.size());
    return std::fread(read.data(), 1, read.size(), file) == read.size() && read == expected;
  });
  const bool atEnd = same && std::fgetc(file) == EOF && std::ferror(file) == 0;
  std::fclose(file);
  return atEnd;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::optional<Failure> writeText(std::FILE* file, const std::string& classPath,
                                 const AssetCatalogue& catalogue, const ClassNames& names) {
  std::string scratch;
  int error = 0;
  bool ok = emitClassText(catalogue, names, [&](std::string_view text) {
    const std::string_view bytes = fileBytes(text, scratch);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return true;
    error = errno;
    return false;
  });
  if (ok && std::fflush(file) != 0) {
    error = errno;
    ok = false;
  }
  if (std::fclose(file) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (!ok) return writeFailure(classPath, error);
  return std::nullopt;
}

std::optional<Failure> readWhole(const std::string& path, std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    const int error = errno;
    return Failure{"cannot read " + path, errorText(error)};
  }
  char block[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  const int error = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  if (error != 0) return Failure{"cannot read " + path, errorText(error)};
  return std::nullopt;
}

// Rewrites the class file itself, as careful editors do where a rename would
// lose what the file has: the new text complete before the file is touched,
// the old text kept to put back should the write fail part-way.
std::optional<Failure> writeInPlace(const AssetCatalogue& catalogue, const std::string& classPath,
                                    const ClassNames& names) {
  std::string old;
  if (auto failure = readWhole(classPath, old)) return failure;
  std::string scratch;
  const std::string text = classText(catalogue, names);
  const std::string bytes(fileBytes(text, scratch));

  const int fd = openForRewrite(classPath);
  if (fd < 0) {
    const int error = errno;
    return writeFailure(classPath, error);
  }
  holdInterrupts(true);
  const std::optional<int> failed = rewriteWhole(fd, bytes);
  const std::optional<int> notRestored = failed ? rewriteWhole(fd, old) : std::nullopt;
  holdInterrupts(false);
  const std::optional<int> notClosed = closeRewritten(fd);
  if (failed && notRestored) {
    return Failure{
        "cannot write " + classPath,
        errorText(*failed) + ", and its earlier text could not be put back: " + errorText(*notRestored)};
  }
  if (failed) return writeFailure(classPath, *failed);
  if (notClosed) return writeFailure(classPath, *notClosed);
  return std::nullopt;
}

// Writes a temporary file beside the class file and renames it over, so that
// the class file is replaced whole or not at all.
std::optional<Failure> writeAndRename(const AssetCatalogue& catalogue, const std::string& classPath,
                                      const ClassNames& names, bool& inPlaceInstead) {
  std::string temporaryPath;
  int error = 0;
  std::FILE* file = createTemporary(folderOf(classPath), temporaryPath, error);
  if (file == nullptr) {
    // The folder takes no new file, though the class file itself may be writable.
    inPlaceInstead = error == EACCES || error == EPERM;
    return writeFailure(classPath, error);
  }
  if (const std::optional<int> notKept = takeSettings(file, classPath)) {
    std::fclose(file);
    removeTemporary(temporaryPath);
    // A group the user is not in: only the file itself keeps it.
    inPlaceInstead = *notKept == EPERM;
    return writeFailure(classPath, *notKept);
  }
  std::optional<Failure> failure = writeText(file, classPath, catalogue, names);
  if (!failure) {
    if (auto why = replaceFile(temporaryPath, classPath))
      failure = Failure{"cannot replace " + classPath, *why};
  }
  if (failure) removeTemporary(temporaryPath);
  return failure;
}

}  // namespace

WriteResult writeClassFile(const AssetCatalogue& catalogue, const std::string& outputPath,
                           const ClassNames& names) {
  const ClassFileState state = classFileState(outputPath);
  // An unchanged file keeps its time stamp, so builds that watch it do nothing.
  if (state.regular && holdsText(outputPath, catalogue, names)) return {true, std::nullopt};
  if (state.readOnly) {
    return {false, Failure{outputPath + " is read-only", "make it writable or check it out first"}};
  }
  if (state.inPlace) return {false, writeInPlace(catalogue, outputPath, names)};
  bool inPlaceInstead = false;
  std::optional<Failure> failure = writeAndRename(catalogue, outputPath, names, inPlaceInstead);
  if (failure && inPlaceInstead && state.regular) failure = writeInPlace(catalogue, outputPath, names);
  return {false, failure};
}

}  // namespace embedgen
