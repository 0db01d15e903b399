# Installation directories are given relative to a base (the prefix) or absolute; both the
# pkg-config files and the systemd units need the full path made the same way.

# Sets OUT to DIR when DIR is absolute, else to BASE/DIR.
function(quillory_full_path out dir base)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${base}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
