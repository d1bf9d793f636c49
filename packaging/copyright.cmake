# Writes the Debian copyright file (machine-readable format 1.0) from the project's LICENSE, so
# that the licence text has one home. Run with -DLICENSE=<path> -DOUT=<path>.
file(READ ${LICENSE} text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${text}")
set(holder "${CMAKE_MATCH_1}")
# The licence's body: the lines after the copyright line, each indented by one space and blank
# lines written as " .", as the format wants.
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" body "${text}")
string(REGEX REPLACE "\n+$" "" body "${body}")
string(REGEX REPLACE "\n\n" "\n.\n" body "${body}")
string(REGEX REPLACE "\n" "\n " body "${body}")
file(WRITE ${OUT}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: docview\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  " ${body}\n")
