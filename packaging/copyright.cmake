# Writes the Debian copyright file (machine-readable format 1.0) from the project's LICENSE, so
# that the licence text has one home, and the libraries that the programs carry linked in
# (static-libraries.copyright: a Comment for the header naming them, their holders and licences,
# then the paragraphs of the licences that are not ours).
# Run with -DLICENSE=<path> -DSTATIC=<path> -DOUT=<path>.
file(READ ${LICENSE} text)
file(READ ${STATIC} static_libraries)
# Its first paragraph, a Comment, belongs in the header; the licences' paragraphs follow ours.
string(FIND "${static_libraries}" "\n\n" cut)
string(SUBSTRING "${static_libraries}" 0 ${cut} static_comment)
math(EXPR cut "${cut} + 2")
string(SUBSTRING "${static_libraries}" ${cut} -1 static_licences)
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
  "${static_comment}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  " ${body}\n"
  "\n"
  "${static_licences}")
