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
