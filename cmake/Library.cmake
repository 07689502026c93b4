# Settings of the code that goes into the readers' library: position independent (it may end
# up in a shared library) and hidden unless a header marks it TAGSCOPE_API (files/Export.h).
function(tagscope_internal_code target)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # files/ too: the installed headers name each other by their bare names, as they lie side by
  # side once installed, and two of them (File.h, Export.h) live in the file layer here.
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                             $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/files>)
endfunction()

# The keys of the readers' table, in its order, into the variable OUT. The rows are read as text:
# each starts a line, "X(key, "Name", Class,"; the rows end with the macro's line continuations,
# so they are matched in the whole text.
function(tagscope_reader_keys out)
  set(table ${PROJECT_SOURCE_DIR}/readers/ReaderTable.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(READ ${table} text)
  string(REGEX MATCHALL "\n *X\\([a-z0-9]+, *\"[A-Za-z0-9]+\", *[A-Za-z0-9:]+," rows "${text}")
  set(keys)
  foreach(row ${rows})
    string(REGEX REPLACE "^\n *X\\(([a-z0-9]+),.*$" "\\1" key "${row}")
    list(APPEND keys ${key})
  endforeach()
  if(NOT keys)
    message(FATAL_ERROR "No rows found in ${table}")
  endif()
  set(${out} ${keys} PARENT_SCOPE)
endfunction()

# The classes of the readers' table, in its order, into the variable OUT: "TID3v1",
# "tagscope::Musepack", ...
function(tagscope_reader_classes out)
  file(READ ${PROJECT_SOURCE_DIR}/readers/ReaderTable.h text)
  string(REGEX MATCHALL "\n *X\\([a-z0-9]+, *\"[A-Za-z0-9]+\", *[A-Za-z0-9:]+," rows "${text}")
  set(classes)
  foreach(row ${rows})
    string(REGEX REPLACE "^\n *X\\([a-z0-9]+, *\"[A-Za-z0-9]+\", *([A-Za-z0-9:]+),$" "\\1" class "${row}")
    list(APPEND classes ${class})
  endforeach()
  set(${out} ${classes} PARENT_SCOPE)
endfunction()

# The header of a row's class: readers/NAME.h, NAME the class without its namespace or, for a
# class of the global namespace, its leading T ("TID3v1": readers/ID3v1.h).
function(tagscope_reader_header class out)
  if(class MATCHES "^tagscope::(.+)$")
    set(name ${CMAKE_MATCH_1})
  else()
    string(REGEX REPLACE "^T" "" name "${class}")
  endif()
  set(${out} readers/${name}.h PARENT_SCOPE)
endfunction()
