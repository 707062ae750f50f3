# Writes the installed copyright file, OUT: the source's licence map, .reuse/dep5 (which is in
# Debian's machine-readable copyright format already), then the whole text of each licence it
# names, from LICENSES/, as that format's stand-alone License paragraphs. Run by the build
# (packaging/CMakeLists.txt) with -DSOURCE=<the source tree> -DOUT=<file>.
file(READ ${SOURCE}/.reuse/dep5 copyright)
string(REGEX REPLACE "\n+$" "\n" copyright "${copyright}")
file(GLOB licences ${SOURCE}/LICENSES/*.txt)
list(SORT licences)
foreach(licence ${licences})
  cmake_path(GET licence STEM LAST_ONLY name)
  file(READ ${licence} text)
  # Every line of the text indented by one space, an empty line written as " .".
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" text "${text}")
  string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" text "${text}")
  string(APPEND copyright "\nLicense: ${name}\n ${text}\n")
endforeach()
file(WRITE ${OUT}.tmp "${copyright}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
