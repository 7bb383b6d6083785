# SPDX-License-Identifier: GPL-2.0-or-later
# Compiles one line, #include "<HEADER>", with the include paths a library
# builds with, and checks that it compiles exactly when the header belongs
# to a subsystem the library links (EXPECT is "allowed" or "refused").
#   cmake -DCOMPILER=... -DINCLUDES=a;b -DHEADER=sim/world.h -DEXPECT=refused -DWORK=dir -P check_include.cmake
file(MAKE_DIRECTORY ${WORK})
string(MAKE_C_IDENTIFIER "${HEADER}" probe)
set(source ${WORK}/${probe}.cpp)
file(WRITE ${source} "#include \"${HEADER}\"\n")
set(flags)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${source}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "allowed" AND NOT result EQUAL 0)
  message(FATAL_ERROR "${HEADER} should compile here but does not:\n${err}")
elseif(EXPECT STREQUAL "refused" AND result EQUAL 0)
  message(FATAL_ERROR "${HEADER} compiles here although its subsystem is not linked")
endif()
message(STATUS "${HEADER}: ${EXPECT}")
