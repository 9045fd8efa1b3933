# The icon groups both libraries carry (and the context-menu library's menu pictures and product mark) are
# drawn at build time by tools/icons/make_icons.py.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(PEMRICK_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(PEMRICK_ICON_FILES "")
foreach(id 103 104 105 106 107 108 109 110)
  list(APPEND PEMRICK_ICON_FILES ${PEMRICK_ICON_DIR}/icon${id}.ico)
endforeach()
# The product mark, an image resource of the context-menu library.
list(APPEND PEMRICK_ICON_FILES ${PEMRICK_ICON_DIR}/mark102.png)
add_custom_command(
  OUTPUT ${PEMRICK_ICON_FILES}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/icons/make_icons.py ${PEMRICK_ICON_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/icons/make_icons.py
  COMMENT "Drawing icon groups 103 to 110 and the product mark"
  VERBATIM)
add_custom_target(pemrick_icons DEPENDS ${PEMRICK_ICON_FILES})

# Lets a DLL's .rc file name the drawn icons ("icon103.ico" ...) and rebuild when they change.
function(pemrick_use_icons target)
  add_dependencies(${target} pemrick_icons)
  target_include_directories(${target} PRIVATE ${PEMRICK_ICON_DIR})
  get_target_property(sources ${target} SOURCES)
  foreach(src ${sources})
    if(src MATCHES "\\.rc$")
      # Appended: the same .rc may already depend on the translation archive.
      set_property(SOURCE ${src} APPEND PROPERTY OBJECT_DEPENDS ${PEMRICK_ICON_FILES})
    endif()
  endforeach()
endfunction()
