# Checks the graph of the game's and the host's libraries: every library's
# links (what it links and what it hands on to those that link it) must form
# a graph without cycles, and no library may ask the linker for extra passes
# over a circle of static libraries (LINK_INTERFACE_MULTIPLICITY).
#   cmake -DGRAPH=file -P check_cycles.cmake
# GRAPH holds one line per library: "name: dep dep ...", or
# "name! multiplicity" for a library with such a setting.
file(STRINGS ${GRAPH} lines)
set(nodes)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_]+)! (.*)$")
    message(FATAL_ERROR "${CMAKE_MATCH_1} sets LINK_INTERFACE_MULTIPLICITY ${CMAKE_MATCH_2}: "
                        "its links run in a circle")
  elseif(line MATCHES "^([A-Za-z0-9_]+):(.*)$")
    set(node ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" deps)
    separate_arguments(deps UNIX_COMMAND "${deps}")
    list(APPEND nodes ${node})
    set(edges_${node} ${deps})
  endif()
endforeach()
list(LENGTH nodes count)
if(count LESS 2)
  message(FATAL_ERROR "the graph of libraries in ${GRAPH} is empty")
endif()

# Depth-first search: a link back to a library on the current path closes a
# cycle. state_<n> is empty (not seen), "open" (on the path) or "done".
function(visit node path)
  if(state_${node} STREQUAL "done")
    return()
  endif()
  if(state_${node} STREQUAL "open")
    list(APPEND path ${node})
    list(JOIN path " -> " shown)
    message(FATAL_ERROR "the libraries link in a circle: ${shown}")
  endif()
  set(state_${node} open)
  list(APPEND path ${node})
  foreach(next IN LISTS edges_${node})
    visit(${next} "${path}")
    # visit marks what it finished in this scope only: carry it up.
    set(state_${next} done)
  endforeach()
  set(state_${node} done PARENT_SCOPE)
endfunction()

foreach(node IN LISTS nodes)
  visit(${node} "")
endforeach()
message(STATUS "${count} libraries, no cycle")
