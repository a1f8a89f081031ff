# The files of each module, from the one rule in gateway/sources (which the
# package's Makefile and the scripts read too).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/gateway/sources)
file(STRINGS ${PROJECT_SOURCE_DIR}/gateway/sources DFTPICK_SOURCE_RULES REGEX "^[a-z]")

# dftpick_source_words(OUT NAME): the words after NAME on its line, or
# NOTFOUND.
function(dftpick_source_words out name)
  set(${out} NOTFOUND PARENT_SCOPE)
  foreach(rule IN LISTS DFTPICK_SOURCE_RULES)
    string(REGEX REPLACE "[ \t]+" ";" words "${rule}")
    list(POP_FRONT words first)
    if(first STREQUAL name)
      set(${out} ${words} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# dftpick_sources(OUT SET...): the absolute paths of the named sets' files.
function(dftpick_sources out)
  set(files)
  foreach(set IN LISTS ARGN)
    dftpick_source_words(globs ${set})
    if(NOT globs)
      message(FATAL_ERROR "no set '${set}' in gateway/sources")
    endif()
    foreach(glob IN LISTS globs)
      file(GLOB matched CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${glob})
      list(SORT matched)
      list(APPEND files ${matched})
    endforeach()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# dftpick_module_sources(OUT MODULE [HOST]): the sources of a module for
# the host (none: any host), its entry point first.
function(dftpick_module_sources out module)
  dftpick_source_words(sets module)
  set(host "${ARGN}")
  if(host)
    dftpick_source_words(own ${host})
    if(own)
      list(APPEND sets ${host})
    endif()
  endif()
  dftpick_sources(files ${sets})
  set(${out} ${PROJECT_SOURCE_DIR}/gateway/${module}.cpp ${files} PARENT_SCOPE)
endfunction()

# The modules: one per entry point, named for it (gateway/dftpick.cpp makes
# dftpick).
dftpick_sources(DFTPICK_ENTRIES entries)
set(DFTPICK_MODULES)
foreach(entry IN LISTS DFTPICK_ENTRIES)
  get_filename_component(module ${entry} NAME_WE)
  list(APPEND DFTPICK_MODULES ${module})
endforeach()
dftpick_sources(DFTPICK_CORE_SOURCES core)
dftpick_sources(DFTPICK_COMMON_SOURCES common)
dftpick_sources(DFTPICK_HEADERS headers)
