# Warning flags shared by every target of the project.
function(kalderin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
