# cmake -DSRC=<ui_page folder> -DOUT=<file.html> -P inline.cmake
# Writes the UI page as one HTML document: each <link rel="stylesheet"> and
# <script src> of index.html is replaced by the file's text, so the program
# can carry the page as a single asset.
file(READ "${SRC}/index.html" html)

string(REGEX MATCHALL "<link rel=\"stylesheet\" href=\"[^\"]+\">" links "${html}")
foreach(tag IN LISTS links)
  string(REGEX REPLACE ".*href=\"([^\"]+)\".*" "\\1" name "${tag}")
  file(READ "${SRC}/${name}" text)
  string(REPLACE "${tag}" "<style>\n${text}</style>" html "${html}")
endforeach()

string(REGEX MATCHALL "<script src=\"[^\"]+\"></script>" scripts "${html}")
foreach(tag IN LISTS scripts)
  string(REGEX REPLACE ".*src=\"([^\"]+)\".*" "\\1" name "${tag}")
  file(READ "${SRC}/${name}" text)
  string(FIND "${text}" "</script" bad)
  if(NOT bad EQUAL -1)
    message(FATAL_ERROR "${name} holds </script, which would end the inlined script early")
  endif()
  string(REPLACE "${tag}" "<script>\n${text}</script>" html "${html}")
endforeach()

string(FIND "${html}" " src=\"" left)
if(NOT left EQUAL -1)
  message(FATAL_ERROR "inline.cmake: an external script is left in the page")
endif()
file(WRITE "${OUT}.new" "${html}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
