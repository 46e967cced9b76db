# Compiler flags shared by every target of the project.

add_library(lumetra_flags INTERFACE)
target_compile_options(lumetra_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wimplicit-fallthrough -Wformat=2)
if(LUMETRA_WERROR)
  target_compile_options(lumetra_flags INTERFACE -Werror)
endif()

if(LUMETRA_ASSERTIONS)
  # Release keeps its optimisation but not its -DNDEBUG.
  foreach(cfg RELEASE RELWITHDEBINFO MINSIZEREL)
    string(REPLACE "-DNDEBUG" "" CMAKE_C_FLAGS_${cfg} "${CMAKE_C_FLAGS_${cfg}}")
    string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_${cfg} "${CMAKE_CXX_FLAGS_${cfg}}")
  endforeach()
  target_compile_definitions(lumetra_flags INTERFACE _GLIBCXX_ASSERTIONS)
endif()

if(LUMETRA_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(-fsanitize=address,undefined)
endif()

if(LUMETRA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "LUMETRA_FUZZ needs clang (libFuzzer)")
endif()
