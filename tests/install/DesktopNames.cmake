# cmake -P script: the menu names each viewer by what it does; the window keeps its own caption
# ("CDAtrack Test", "DEDOrede Dede"), which says nothing to whoever browses a menu.
set(names
  "cdatrack_test|CD Audio Track Viewer"
  "mpegplus_test|MPEGplus Stream Viewer")
foreach(pair ${names})
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 viewer)
  list(GET pair 1 expected)
  set(entry ${DESKTOP_DIR}/${viewer}.desktop)
  file(STRINGS ${entry} name REGEX "^Name=")
  file(STRINGS ${entry} generic REGEX "^GenericName=")
  if(NOT name STREQUAL "Name=${expected}")
    message(FATAL_ERROR "${entry}: '${name}', expected 'Name=${expected}'")
  endif()
  if(generic STREQUAL "GenericName=${expected}")
    message(FATAL_ERROR "${entry}: the generic name repeats the name")
  endif()
endforeach()
