/*
 * Both functions bind emitClassText to the catalogue and names and hand it to the outfile layer,
 * which either writes that text to outputPath (replaceTextFile) or compares the file with it
 * (fileHoldsText).
 */
#include "classgen/classgen.h"
#include "outfile/outfile.h"

namespace embedgen {

Replacement writeClassFile(const AssetCatalogue& catalogue, const std::string& outputPath,
                           const ClassNames& names) {
  return replaceTextFile(outputPath,
                         [&](const TextSink& sink) { return emitClassText(catalogue, names, sink); });
}

bool classFileHolds(const AssetCatalogue& catalogue, const std::string& outputPath, const ClassNames& names) {
  return fileHoldsText(outputPath,
                       [&](const TextSink& sink) { return emitClassText(catalogue, names, sink); });
}

}  // namespace embedgen
