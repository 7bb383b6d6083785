# One static library per subsystem folder, and the include paths that make
# its declared links the only ones it can use.
#
# Every library sees headers through an include tree of its own in the build
# folder: build/include/<name>/<name> links to src/<name>. A library gets its
# own tree and the trees of the libraries it links, nothing else, so a source
# that includes a header of a subsystem its library does not link fails to
# compile ("core/game.h: No such file or directory").
#
#   starwake_subsystem(<name>
#     SOURCES <files of the folder>   # every .cpp, listed: a new file is added here
#     PUBLIC  <subsystems>            # used by this folder's headers (consumers need them too)
#     PRIVATE <subsystems>)           # used by this folder's .cpp files only

# The tree of one folder (or of single headers, for the seams).
function(starwake_include_tree tree)
  set(root ${CMAKE_BINARY_DIR}/include/${tree})
  file(MAKE_DIRECTORY ${root})
  foreach(item IN LISTS ARGN)
    get_filename_component(parent ${root}/${item} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${item})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${item} ${root}/${item} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# The base room below every subsystem (src/base/CMakeLists.txt makes it):
# every subsystem links it.

function(starwake_subsystem name)
  cmake_parse_arguments(arg "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(starwake_${name} STATIC ${arg_SOURCES})
  if(STARWAKE_LTO_ACTIVE)
    # The optimiser's form for the whole-program link, and ordinary object
    # code for every other link.
    target_compile_options(starwake_${name} PRIVATE -flto=auto -ffat-lto-objects)
  endif()
  starwake_include_tree(${name} ${name})
  target_include_directories(starwake_${name} PUBLIC ${CMAKE_BINARY_DIR}/include/${name})
  target_link_libraries(starwake_${name} PUBLIC starwake_base)
  foreach(dep IN LISTS arg_PUBLIC)
    target_link_libraries(starwake_${name} PUBLIC starwake_${dep})
  endforeach()
  foreach(dep IN LISTS arg_PRIVATE)
    target_link_libraries(starwake_${name} PRIVATE starwake_${dep})
  endforeach()
endfunction()
