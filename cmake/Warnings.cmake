# Warning flags for the project's own targets.
function(tavmere_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(TAVMERE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
