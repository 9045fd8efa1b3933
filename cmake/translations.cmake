# The context-menu library's texts are data files in shellext/contextmenu/localisation/: the built-in English
# block becomes a generated source, the translations a ZIP carried as resource "BIN" 111. Both are made by
# tools/translations/make_translations.py, which also checks that the files line up.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(PEMRICK_TEXT_DIR ${PROJECT_SOURCE_DIR}/shellext/contextmenu/localisation)
set(PEMRICK_TEXT_OUT ${PROJECT_BINARY_DIR}/localisation)
set(PEMRICK_TEXT_SCRIPT ${PROJECT_SOURCE_DIR}/tools/translations/make_translations.py)
set(PEMRICK_ENGLISH_BLOCK ${PEMRICK_TEXT_OUT}/englishblock.cpp)
set(PEMRICK_TRANSLATIONS_ZIP ${PEMRICK_TEXT_OUT}/translations.zip)
file(GLOB PEMRICK_TRANSLATION_FILES CONFIGURE_DEPENDS ${PEMRICK_TEXT_DIR}/translations/*.txt)
file(MAKE_DIRECTORY ${PEMRICK_TEXT_OUT})

# objects gets the English block; dll gets the archive for its .rc ("translations.zip").
# Custom commands serve only targets of the folder that defines them, so they are defined here.
function(pemrick_use_translations objects dll)
  add_custom_command(
    OUTPUT ${PEMRICK_ENGLISH_BLOCK}
    COMMAND Python3::Interpreter ${PEMRICK_TEXT_SCRIPT} block ${PEMRICK_TEXT_DIR}/builtin_english.txt
            ${PEMRICK_ENGLISH_BLOCK}
    DEPENDS ${PEMRICK_TEXT_SCRIPT} ${PEMRICK_TEXT_DIR}/builtin_english.txt
    COMMENT "Generating the built-in English block"
    VERBATIM)
  add_custom_command(
    OUTPUT ${PEMRICK_TRANSLATIONS_ZIP}
    COMMAND Python3::Interpreter ${PEMRICK_TEXT_SCRIPT} zip ${PEMRICK_TEXT_DIR}/builtin_english.txt
            ${PEMRICK_TEXT_DIR}/translations ${PEMRICK_TRANSLATIONS_ZIP}
    DEPENDS ${PEMRICK_TEXT_SCRIPT} ${PEMRICK_TEXT_DIR}/builtin_english.txt ${PEMRICK_TRANSLATION_FILES}
    COMMENT "Packing the translations"
    VERBATIM)
  add_custom_target(pemrick_translations DEPENDS ${PEMRICK_TRANSLATIONS_ZIP})
  target_sources(${objects} PRIVATE ${PEMRICK_ENGLISH_BLOCK})
  add_dependencies(${dll} pemrick_translations)
  target_include_directories(${dll} PRIVATE ${PEMRICK_TEXT_OUT})
  get_target_property(sources ${dll} SOURCES)
  foreach(src ${sources})
    if(src MATCHES "\\.rc$")
      set_property(SOURCE ${src} APPEND PROPERTY OBJECT_DEPENDS ${PEMRICK_TRANSLATIONS_ZIP})
    endif()
  endforeach()
endfunction()
