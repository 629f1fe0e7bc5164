# lirabel_existing_targets(OUT t1 t2 ...): the targets of the list that exist,
# so a module can link a sibling that is optional on this platform build.
function(lirabel_existing_targets OUT)
  set(found)
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      list(APPEND found ${t})
    endif()
  endforeach()
  set(${OUT} ${found} PARENT_SCOPE)
endfunction()
