# Where Korvel's programs and libraries look for Korvel's own libraries. Every RUNPATH
# entry starts at the file's own folder ($ORIGIN), in the build tree and installed.
# CMake's usual build-tree RUNPATH (an absolute path, rewritten on installation) ends
# in an empty entry that keeps room for the rewrite, and the dynamic loader reads an
# empty entry as the current folder: a library planted where a program is started
# would be loaded. So these files are linked once with the entries of both places, and
# installing them keeps only the installed ones.

# korvel_runpath(TARGET BUILD_TREE <entries...> INSTALLED <entries...>)
function(korvel_runpath target)
  cmake_parse_arguments(ARG "" "" "BUILD_TREE;INSTALLED" ${ARGN})
  set(entries ${ARG_BUILD_TREE} ${ARG_INSTALLED})
  list(REMOVE_DUPLICATES entries)
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${entries}"
    KORVEL_INSTALLED_RUNPATH "${ARG_INSTALLED}")
endfunction()

# korvel_install_runpath(TARGET DESTINATION COMPONENT): after install(TARGETS ...
# DESTINATION ... COMPONENT), leaves the installed file with the INSTALLED entries of
# korvel_runpath alone.
function(korvel_install_runpath target destination component)
  get_target_property(installed ${target} KORVEL_INSTALLED_RUNPATH)
  string(REPLACE ";" ":" installed "${installed}")
  string(REPLACE "$" "\\$" installed "${installed}")
  install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
                NEW_RPATH \"${installed}\")" COMPONENT ${component})
endfunction()
