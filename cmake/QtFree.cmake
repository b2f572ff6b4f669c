# Targets declared Qt-free may neither link a Qt library (checked at the end
# of configuration, through every library they pull in) nor include a Qt
# header (checked before each build of the target).
set_property(GLOBAL PROPERTY ORGTREE_QT_FREE_TARGETS "")
set(ORGTREE_QT_SCAN ${CMAKE_CURRENT_LIST_DIR}/ScanQtIncludes.cmake)

function(orgtree_qt_free target)
  set_property(GLOBAL APPEND PROPERTY ORGTREE_QT_FREE_TARGETS ${target})
  orgtree_target_files(${target} files)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.qt_free)
  string(REPLACE ";" "|" file_arg "${files}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DTARGET=${target} "-DFILES=${file_arg}" -DSTAMP=${stamp}
            -P ${ORGTREE_QT_SCAN}
    DEPENDS ${files} ${ORGTREE_QT_SCAN}
    COMMENT "Checking that ${target} includes no Qt header"
    VERBATIM)
  add_custom_target(${target}_qt_free DEPENDS ${stamp})
  add_dependencies(${target} ${target}_qt_free)
endfunction()

# The libraries a target links, and theirs, by name.
function(_orgtree_link_closure target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
    endif()
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${prop})
      if(libs)
        foreach(l ${libs})
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
          list(APPEND queue ${l})
          list(APPEND seen_names ${l})
        endforeach()
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} ${seen_names} PARENT_SCOPE)
endfunction()

function(orgtree_check_qt_free)
  get_property(targets GLOBAL PROPERTY ORGTREE_QT_FREE_TARGETS)
  foreach(t ${targets})
    _orgtree_link_closure(${t} libs)
    foreach(l ${libs})
      if(l MATCHES "^Qt[0-9]*::" OR l MATCHES "libQt[0-9]")
        message(FATAL_ERROR "${t} must not link Qt, but it links ${l}")
      endif()
    endforeach()
  endforeach()
endfunction()
