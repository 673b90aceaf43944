# MATLAB as the MEX host (the users' host; cannot run on the development
# machines). Uses CMake's FindMatlab and MATLAB's own headers and libraries.
find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY MAIN_PROGRAM)

add_library(vx_matlab_mex_headers INTERFACE)
target_include_directories(vx_matlab_mex_headers SYSTEM INTERFACE "${Matlab_INCLUDE_DIRS}")
target_compile_definitions(vx_matlab_mex_headers INTERFACE MATLAB_DEFAULT_RELEASE=R2018a
                           MX_COMPAT_64)
add_library(vx::mex_host_headers ALIAS vx_matlab_mex_headers)

function(vx_add_mex_file name)
    # R2018a selects the interleaved-complex API; mexfilerequiredapiversion
    # declares the release and API version 800 (gateway/mex_version.cpp). The
    # gateway is not safe for MATLAB's thread pools and says so only there.
    matlab_add_mex(NAME ${name} MODULE SRC ${ARGN} R2018a)
endfunction()
