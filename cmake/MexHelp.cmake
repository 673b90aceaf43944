# vx_mex_help(target file): copies `file`, the help text of the MEX file
# `target`, beside that MEX file as <name>.m on every build. `help <name>`
# reads it there in MATLAB and Octave; both prefer the MEX file to a .m file
# of the same name only within one folder, so it must not sit anywhere else
# on the path.
function(vx_mex_help target file)
    add_custom_target(${target}_help ALL
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${file}"
                "$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.m"
        COMMENT "Copying the help text of ${target}"
        VERBATIM)
    add_dependencies(${target}_help ${target})
endfunction()
