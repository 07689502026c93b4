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

# The rows of the readers' table, in its order: their keys into the variable KEYS, their classes
# ("TID3v1", "tagscope::Musepack", ...) into CLASSES. The rows are read as text: each starts a
# line, "X(key, "Name", Class,"; they end with the macro's line continuations, so they are
# matched in the whole text. A change of the table configures the build anew.
function(tagscope_reader_rows keys classes)
  set(table ${PROJECT_SOURCE_DIR}/readers/ReaderTable.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(READ ${table} text)
  set(pattern "\n *X\\(([a-z0-9_]+), *\"[A-Za-z0-9]+\", *([A-Za-z0-9:]+),")
  string(REGEX MATCHALL "${pattern}" rows "${text}")
  set(found_keys)
  set(found_classes)
  foreach(row ${rows})
    string(REGEX MATCH "${pattern}" parts "${row}")
    list(APPEND found_keys ${CMAKE_MATCH_1})
    list(APPEND found_classes ${CMAKE_MATCH_2})
  endforeach()
  if(NOT found_keys)
    message(FATAL_ERROR "No rows found in ${table}")
  endif()
  set(${keys} ${found_keys} PARENT_SCOPE)
  set(${classes} ${found_classes} PARENT_SCOPE)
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
