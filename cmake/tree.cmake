# Finds every package directory (one holding a CMakeLists.txt) below the
# source folders and adds it, so a new package needs no edit here.
set(ZV_PACKAGE_ROOTS platform lib internal zorvath commands plugin tools tests)
set(zv_pkg_lists "")
foreach(root IN LISTS ZV_PACKAGE_ROOTS)
  if(EXISTS "${PROJECT_SOURCE_DIR}/${root}")
    file(GLOB_RECURSE found CONFIGURE_DEPENDS LIST_DIRECTORIES false
      RELATIVE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/${root}/*CMakeLists.txt")
    list(APPEND zv_pkg_lists ${found})
  endif()
endforeach()
list(SORT zv_pkg_lists)
foreach(lists IN LISTS zv_pkg_lists)
  get_filename_component(name "${lists}" NAME)
  if(name STREQUAL "CMakeLists.txt")
    get_filename_component(dir "${lists}" DIRECTORY)
    add_subdirectory("${dir}")
  endif()
endforeach()
