# VX_SANITIZE applies to everything built in this tree, so the simulated SDK,
# the stand-in host and the gateway are instrumented alike.
if(VX_SANITIZE)
    if(MSVC)
        message(FATAL_ERROR "VX_SANITIZE is for GCC and Clang builds")
    endif()
    set(_vx_flags "-fsanitize=${VX_SANITIZE}" -fno-omit-frame-pointer -g)
    if(VX_SANITIZE MATCHES "undefined")
        list(APPEND _vx_flags -fno-sanitize-recover=undefined)
    endif()
    add_compile_options(${_vx_flags})
    add_link_options("-fsanitize=${VX_SANITIZE}")
endif()
