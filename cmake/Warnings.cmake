# Warnings on and treated as errors for the project's own targets only.
function(vx_project_warnings target)
    if(MSVC)
        # /EHs (not /EHsc): the device SDK's C functions may throw C++ exceptions,
        # and the gateway's guards must be able to catch them.
        target_compile_options(${target} PRIVATE /W4 /WX /EHs)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                               -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
                               -Wnull-dereference -Wformat=2 -Werror)
    endif()
endfunction()
