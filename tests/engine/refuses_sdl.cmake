# Compiles two files as the engine's target compiles its own, with SDL's headers on the include
# path: one that includes SDL must fail on the engine's guard, one that does not must compile.
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/with_sdl.cpp "#include <SDL.h>\nint main() { return 0; }\n")
file(WRITE ${WORK}/without_sdl.cpp "#include <cstdio>\nint main() { return std::puts(\"\"); }\n")
set(flags -std=c++20 -fsyntax-only -include ${GUARD})
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()

execute_process(COMMAND ${COMPILER} ${flags} ${WORK}/without_sdl.cpp
                RESULT_VARIABLE clean ERROR_VARIABLE cleanOutput)
if(NOT clean EQUAL 0)
  message(FATAL_ERROR "a file without SDL does not compile with the engine's guard:\n${cleanOutput}")
endif()
execute_process(COMMAND ${COMPILER} ${flags} ${WORK}/with_sdl.cpp
                RESULT_VARIABLE refused ERROR_VARIABLE refusedOutput)
if(refused EQUAL 0)
  message(FATAL_ERROR "a file of the engine that includes SDL compiled")
endif()
if(NOT refusedOutput MATCHES "poisoned")
  message(FATAL_ERROR "SDL was refused, but not by the engine's guard:\n${refusedOutput}")
endif()
