# Every target of ours compiles with the same warnings; `zv_target` adds the sanitizers when the
# build asks for them (ZV_SANITIZE), `zv_warnings` leaves them out (the asset generator, which
# only has to be fast).
function(zv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

function(zv_target target)
  zv_warnings(${target})
  if(ZV_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
