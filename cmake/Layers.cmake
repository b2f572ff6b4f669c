# The layer rules the build enforces: a target may include nothing from the
# folders it is forbidden, nor a Qt header when it is Qt-free (checked before
# each build of the target, QtFree.cmake), and a target declared free of the
# database links no Firebird client (checked at the end of configuration).
set_property(GLOBAL PROPERTY ORGTREE_DATABASE_FREE_TARGETS "")
set_property(GLOBAL PROPERTY ORGTREE_LAYERED_TARGETS "")
set(ORGTREE_INCLUDE_SCAN ${CMAKE_CURRENT_LIST_DIR}/ScanIncludes.cmake)

# The .cpp and .h files of target, with absolute paths.
function(orgtree_target_files target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files)
  foreach(s ${sources})
    if(NOT IS_ABSOLUTE ${s})
      set(s ${source_dir}/${s})
    endif()
    if(s MATCHES "\\.(cpp|h)$")
      list(APPEND files ${s})
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Fails the build of target when one of its files includes a header from one
# of the folders given (paths as the includes spell them: editor/ui, data,
# firebird). Rules given twice add up.
function(orgtree_forbid_includes target)
  get_property(targets GLOBAL PROPERTY ORGTREE_LAYERED_TARGETS)
  if(NOT target IN_LIST targets)
    set_property(GLOBAL APPEND PROPERTY ORGTREE_LAYERED_TARGETS ${target})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY ORGTREE_FORBIDDEN_INCLUDES ${ARGN})
endfunction()

# The same for Qt's headers.
function(orgtree_forbid_qt_includes target)
  orgtree_forbid_includes(${target})
  set_property(TARGET ${target} PROPERTY ORGTREE_FORBIDS_QT ON)
endfunction()

# A target of no database: it includes no database header and links neither
# the data layer nor the Firebird client.
function(orgtree_database_free target)
  set_property(GLOBAL APPEND PROPERTY ORGTREE_DATABASE_FREE_TARGETS ${target})
  orgtree_forbid_includes(${target} data schema firebird)
endfunction()

function(_orgtree_scan_includes target)
  orgtree_target_files(${target} files)
  get_target_property(folders ${target} ORGTREE_FORBIDDEN_INCLUDES)
  if(folders)
    list(REMOVE_DUPLICATES folders)
  else()
    set(folders)
  endif()
  get_target_property(qt ${target} ORGTREE_FORBIDS_QT)
  set(stamp ${CMAKE_BINARY_DIR}/${target}.includes)
  string(REPLACE ";" "|" file_arg "${files}")
  string(REPLACE ";" "|" folder_arg "${folders}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DTARGET=${target} "-DFILES=${file_arg}" "-DFOLDERS=${folder_arg}"
            -DQT=${qt} -DSTAMP=${stamp} -P ${ORGTREE_INCLUDE_SCAN}
    DEPENDS ${files} ${ORGTREE_INCLUDE_SCAN}
    COMMENT "Checking the includes of ${target} against its layer"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

# Once every target is known: the include scans, and the link check of the
# targets free of the database.
function(orgtree_check_layers)
  get_property(targets GLOBAL PROPERTY ORGTREE_LAYERED_TARGETS)
  foreach(t ${targets})
    _orgtree_scan_includes(${t})
  endforeach()
  get_property(targets GLOBAL PROPERTY ORGTREE_DATABASE_FREE_TARGETS)
  foreach(t ${targets})
    _orgtree_link_closure(${t} libs)
    foreach(l ${libs})
      if(l STREQUAL "orgtree_data" OR l STREQUAL "${FBCLIENT}" OR l MATCHES "libfbclient")
        message(FATAL_ERROR "${t} must not link the database, but it links ${l}")
      endif()
    endforeach()
  endforeach()
endfunction()
