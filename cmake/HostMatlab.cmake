# MATLAB as the MEX host (the users' host; cannot run on the development
# machines). Uses CMake's FindMatlab and MATLAB's own headers and libraries.
find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY MAIN_PROGRAM)

add_library(vx_matlab_mex_headers INTERFACE)
target_include_directories(vx_matlab_mex_headers SYSTEM INTERFACE "${Matlab_INCLUDE_DIRS}")
target_compile_definitions(vx_matlab_mex_headers INTERFACE MATLAB_DEFAULT_RELEASE=R2018a
                           MX_COMPAT_64)
add_library(vx::mex_host_headers ALIAS vx_matlab_mex_headers)
# matlab_add_mex adds MATLAB's API-version source from 9.1 (R2016b) on, under
# the very condition below; it defines mexfilerequiredapiversion, so the
# gateway leaves its own out (gateway/mex_version.cpp, docs/building.md).
if(NOT Matlab_VERSION_STRING VERSION_LESS "9.1")
    target_compile_definitions(vx_matlab_mex_headers INTERFACE VX_HOST_DEFINES_API_VERSION)
endif()

function(vx_add_mex_file name)
    # R2018a selects the interleaved-complex API, so MATLAB's version source
    # declares API version 800 and the release of the MATLAB that builds. The
    # gateway is not safe for MATLAB's thread pools; no MEX entry says so.
    matlab_add_mex(NAME ${name} MODULE SRC ${ARGN} R2018a)
endfunction()
