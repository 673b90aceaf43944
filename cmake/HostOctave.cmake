# GNU Octave as the MEX host: Octave's own mex.h, a .mex module that Octave
# loads, with the interleaved-complex API that MATLAB's API version 800 uses.
find_program(VX_MKOCTFILE mkoctfile REQUIRED)
execute_process(COMMAND "${VX_MKOCTFILE}" -p INCFLAGS OUTPUT_VARIABLE _oct_inc OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND "${VX_MKOCTFILE}" -p OCTLIBDIR OUTPUT_VARIABLE _oct_libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(_oct_inc UNIX_COMMAND "${_oct_inc}")
set(_oct_dirs "")
foreach(flag IN LISTS _oct_inc)
    string(REGEX REPLACE "^-I" "" dir "${flag}")
    list(APPEND _oct_dirs "${dir}")
endforeach()
find_library(VX_OCTINTERP octinterp HINTS "${_oct_libdir}" REQUIRED)
find_library(VX_OCTAVE octave HINTS "${_oct_libdir}" REQUIRED)

add_library(vx_octave_mex_headers INTERFACE)
target_include_directories(vx_octave_mex_headers SYSTEM INTERFACE ${_oct_dirs})
target_compile_definitions(vx_octave_mex_headers INTERFACE MX_HAS_INTERLEAVED_COMPLEX=1)
add_library(vx::mex_host_headers ALIAS vx_octave_mex_headers)

# vx_add_mex_file(name sources...): a module Octave loads as name.mex, found
# next to the simulated SDK without any environment set.
function(vx_add_mex_file name)
    add_library(${name} MODULE ${ARGN})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".mex"
                          BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
    target_link_libraries(${name} PRIVATE vx::mex_host_headers ${VX_OCTINTERP} ${VX_OCTAVE})
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
endfunction()
