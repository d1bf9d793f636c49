# Compiles one-line files against a library's include directories, as the build compiles its
# sources: a header of the library itself must be found, a header of a layer above must not.
# Run by ctest: cmake -DCOMPILER=... -DINCLUDES=dir;dir -DOWN=doc/document.h -DUP=viewer/viewer.h
#   -DWORK=dir -P upward_include.cmake
set(flags "")
foreach(dir ${INCLUDES})
  list(APPEND flags -I${dir})
endforeach()
file(MAKE_DIRECTORY ${WORK})

function(compiles header out)
  file(WRITE ${WORK}/probe.cpp "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${WORK}/probe.cpp
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(status EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
  set(last_errors "${errors}" PARENT_SCOPE)
endfunction()

compiles(${OWN} own_found)
if(NOT own_found)
  message(FATAL_ERROR "${OWN} should compile with these include directories:\n${last_errors}")
endif()
compiles(${UP} up_found)
if(up_found)
  message(FATAL_ERROR "${UP} was found from below: the include roots do not keep the layers apart.")
endif()
message(STATUS "${OWN} found, ${UP} not found")
