# lumetra_add_module(<name> [PREFIX <dir>] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...]
#                    [HEADER_DIRS <subfolder>...])
#
# One module = one folder = one static library `lumetra_<name>`. Public headers
# sit at the module's root (and in the HEADER_DIRS named) and are included as
# "<prefix>/header.h" (the prefix is the folder below src/, the module's name
# unless given); private ones live in detail/. DEPS names every module whose
# headers this one includes (tests/policy.sh holds the modules to it).
function(lumetra_add_module name)
  cmake_parse_arguments(M "" "PREFIX" "SOURCES;DEPS;PRIVATE_DEPS;HEADER_DIRS" ${ARGN})
  if(NOT M_PREFIX)
    set(M_PREFIX ${name})
  endif()
  add_library(lumetra_${name} STATIC ${M_SOURCES})
  target_include_directories(lumetra_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(lumetra_${name} PUBLIC ${M_DEPS} PRIVATE lumetra_flags ${M_PRIVATE_DEPS})
  add_library(lumetra::${name} ALIAS lumetra_${name})

  # Every public header must compile on its own.
  set(_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_dir ${M_HEADER_DIRS})
    list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/*.h)
  endforeach()
  file(GLOB _headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${_globs})
  set(_tus)
  foreach(h ${_headers})
    string(REGEX REPLACE "\\.h$" "" _stem ${h})
    set(_tu ${CMAKE_CURRENT_BINARY_DIR}/header_check/${_stem}.cpp)
    file(CONFIGURE OUTPUT ${_tu} CONTENT "#include \"${M_PREFIX}/${_stem}.h\"\n")
    list(APPEND _tus ${_tu})
  endforeach()
  if(_tus)
    add_library(lumetra_${name}_header_check OBJECT ${_tus})
    target_link_libraries(lumetra_${name}_header_check PRIVATE lumetra_${name} lumetra_flags)
  endif()
endfunction()
