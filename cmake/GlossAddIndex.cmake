# gloss_add_index(<target> NAME <app> FILES <file>... [LANGUAGE <ll>]
#                 [DESTINATION <dir>] [CHECK])
#
# Adds the target <target>, built by default, that indexes the help files
# given: it copies them to <app>/ in a folder of the build tree and runs
# glossbind there, so that the index <app>.idx names them by the paths
# <app>/<file name>, relative to itself. The index so works where it is
# built and wherever it is installed beside its files; any help file that
# changes builds it again. The index and the files are installed into
# ${CMAKE_INSTALL_DATADIR}/gloss, or gloss/<ll> for a LANGUAGE, or into
# DESTINATION: the layout that gloss(1) and gloss_open_app() look in.
# CHECK adds a test that runs glosscheck on the files.
#
# The target's property GLOSS_INDEX holds the path of the index built, for
# a test that opens it from the build tree.
include_guard(GLOBAL)
include(GNUInstallDirs)

function(gloss_add_index target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CHECK" "NAME;LANGUAGE;DESTINATION" "FILES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "gloss_add_index: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_NAME OR arg_NAME MATCHES "[/ ]" OR arg_NAME MATCHES "^\\.")
    message(FATAL_ERROR "gloss_add_index: NAME must name the application, without a slash")
  endif()
  if(NOT arg_FILES)
    message(FATAL_ERROR "gloss_add_index: no FILES to index")
  endif()
  if(arg_LANGUAGE AND NOT arg_LANGUAGE MATCHES "^[A-Za-z]+(_[A-Za-z0-9]+)?$")
    message(FATAL_ERROR "gloss_add_index: LANGUAGE must be ll or ll_CC, not ${arg_LANGUAGE}")
  endif()

  set(folder gloss)
  if(arg_LANGUAGE)
    string(APPEND folder "/${arg_LANGUAGE}")
  endif()
  set(built ${CMAKE_CURRENT_BINARY_DIR}/${target}/${folder})
  set(index ${built}/${arg_NAME}.idx)
  set(sources)
  set(copies)
  set(relative)
  set(seen)
  foreach(file IN LISTS arg_FILES)
    get_filename_component(source ${file} ABSOLUTE)
    get_filename_component(name ${file} NAME)
    if(name IN_LIST seen)
      message(FATAL_ERROR "gloss_add_index: two FILES are named ${name}")
    endif()
    list(APPEND seen ${name})
    list(APPEND sources ${source})
    list(APPEND copies ${built}/${arg_NAME}/${name})
    list(APPEND relative ${arg_NAME}/${name})
  endforeach()

  add_custom_command(OUTPUT ${index} ${copies}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${built}/${arg_NAME}
    COMMAND ${CMAKE_COMMAND} -E copy ${sources} ${built}/${arg_NAME}
    COMMAND gloss::glossbind -o ${arg_NAME}.idx ${relative}
    WORKING_DIRECTORY ${built}
    DEPENDS ${sources} gloss::glossbind
    COMMENT "Indexing the help of ${arg_NAME}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${index})
  set_target_properties(${target} PROPERTIES GLOSS_INDEX ${index})

  set(destination ${CMAKE_INSTALL_DATADIR}/${folder})
  if(arg_DESTINATION)
    set(destination ${arg_DESTINATION})
  endif()
  install(FILES ${index} DESTINATION ${destination})
  install(FILES ${copies} DESTINATION ${destination}/${arg_NAME})

  if(arg_CHECK)
    add_test(NAME ${target}.glosscheck COMMAND gloss::glosscheck ${sources})
  endif()
endfunction()
