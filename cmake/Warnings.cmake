# Warnings on our own targets only; third-party headers come in as system headers.
# azimbra_target_setup(<target>): the warning set, as errors when AZIMBRA_WERROR is on.
function(azimbra_target_setup target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${AZIMBRA_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                                             $<$<BOOL:${AZIMBRA_WERROR}>:-Werror>)
  endif()
endfunction()
