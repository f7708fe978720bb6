# The Debian packages: what cpack builds from the install tree, and the
# files that Debian policy asks of every package (a copyright file made from
# LICENSE, a changelog, compressed manual pages). They split as Debian
# splits a library: libgloss1 holds the shared object that programs run
# with, libgloss-dev what they are built with (the header, the static
# archive, the CMake package, gloss.pc, gloss(3)), gloss the programs.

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
foreach(component library development)
  set(package_of_library libgloss1)
  set(package_of_development libgloss-dev)
  install(FILES ${CMAKE_BINARY_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package_of_${component}} COMPONENT ${component})
endforeach()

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
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libgloss1
  COMPONENT library)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libgloss-dev
  COMPONENT development)
foreach(page gloss.1 glossbind.1 glosscheck.1 glosspeek.1 glosslist.1 gloss.5 gloss.3)
  string(REGEX MATCH "[0-9]$" section ${page})
  gloss_gzip(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page}.gz)
  list(APPEND compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  set(component Unspecified)
  if(section STREQUAL 3)
    set(component development)
  endif()
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
    COMPONENT ${component})
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
add_custom_target(compressed_docs ALL DEPENDS ${compressed})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified library development)
set(CPACK_PACKAGE_NAME gloss)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME gloss)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libgloss1)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libgloss-dev)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libgloss1 (= ${PROJECT_VERSION})")
# The shlibs file of libgloss1, by which programs built with it depend on
# it, and the trigger that updates the loader's cache, which Debian wants
# in place of a call of ldconfig in the maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# CPack writes those calls unless postinst and postrm are among the extra
# control files; it skips a file that is not there, so naming them is
# enough to have no maintainer scripts at all.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/libgloss1/triggers
  ${CMAKE_SOURCE_DIR}/packaging/libgloss1/postinst ${CMAKE_SOURCE_DIR}/packaging/libgloss1/postrm)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "keyword help inside any program: shared library
libgloss looks words up in the help indexes that glossbind writes, from
inside a program: topics by name, suggestions for a misspelt word,
names by prefix and topics by their text, with one status return, no
output of its own and a handle that threads may share.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "keyword help inside any program: development files
The header gloss.h, the static library, gloss(3), gloss.pc for
pkg-config, and the CMake package (find_package(gloss 1 CONFIG)) with
gloss_add_index(), which builds, checks and installs an application's
help where libgloss and gloss find it.")
set(CPACK_PACKAGE_CONTACT "${GLOSS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GLOSS_MAINTAINER}")
# Each description's first line is its summary.
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "keyword help at the command line from plain text files
glossbind indexes help text files in which every topic starts with a line\n\
that begins with a colon and names it; glosspeek prints the topics of words\n\
from the index and glosslist lists its topics; gloss looks words up on a\n\
path of indexes, with suggestions, text search and a pager; glosscheck\n\
tells authors what their readers will not see. Man pages, an example help\n\
file and completion for bash, zsh and fish are included.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# gloss pages through less when it is there, and writes directly when not.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS less)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
