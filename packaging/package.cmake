# The Debian package: what cpack builds from the install tree, and the
# files that Debian policy asks of every package (a copyright file made from
# LICENSE, a changelog, compressed manual pages).

set(GLOSS_MAINTAINER "The gloss maintainers <maintainers@gloss.dev>"
  CACHE STRING "The maintainer named in the Debian package")

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/gloss)

# The copyright file in Debian's machine-readable format, with the license
# text of LICENSE, each line indented and an empty one as " .".
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE license_lines)
set(license_text "")
foreach(line IN LISTS license_lines)
  if(line STREQUAL "")
    string(APPEND license_text " .\n")
  else()
    string(APPEND license_text " ${line}\n")
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: gloss\n\n"
  "Files: *\n"
  "Copyright: 2026 The gloss authors\n"
  "License: Expat\n"
  "${license_text}")
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${doc_dir})

# gzip -9n: the best compression, and no name or time stamp in the file, so
# that the package is the same from build to build.
function(gloss_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

# The changelog's entries are signed by the maintainer of this build.
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/changelog @ONLY)
set(compressed)
gloss_gzip(${CMAKE_BINARY_DIR}/changelog ${CMAKE_BINARY_DIR}/changelog.gz)
list(APPEND compressed ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${doc_dir})
foreach(page gloss.1 glossbind.1 glosscheck.1 glosspeek.1 glosslist.1 gloss.5)
  string(REGEX MATCH "[0-9]$" section ${page})
  gloss_gzip(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page}.gz)
  list(APPEND compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
add_custom_target(compressed_docs ALL DEPENDS ${compressed})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gloss)
set(CPACK_PACKAGE_CONTACT "${GLOSS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GLOSS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyword help at the command line from plain text files")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "glossbind indexes help text files in which every topic starts with a line\n\
that begins with a colon and names it; glosspeek prints the topics of words\n\
from the index and glosslist lists its topics; gloss looks words up on a\n\
path of indexes, with suggestions, text search and a pager; glosscheck\n\
tells authors what their readers will not see. Man pages, an example help\n\
file and completion for bash, zsh and fish are included.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# gloss pages through less when it is there, and writes directly when not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS less)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
