# Installation, and the packages other projects find Korvel with:
#   bin/korvel                                   the command-line program
#   bin/korvel-droid, lib/libkorvel_droid.so     the platform-canvas build (korvel droid)
#   lib/libkorvel_gui.so, lib/libkorvel_cli_gui.so  the Qt parts (korvel preview, print, snapshot)
#   lib/libkorvel.so.X.Y.Z, its SONAME link and libkorvel.so
#   include/korvel/korvel.h                      the umbrella header and, beside it,
#   include/korvel/<subsystem>/*.h               every header it includes
#   lib/cmake/Korvel/                            find_package(Korvel) -> Korvel::korvel
#   lib/pkgconfig/korvel.pc                      pkg-config korvel
#   share/man/man1/korvel.1                      the program's manual page
include(CMakePackageConfigHelpers)

set(KORVEL_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Korvel")

install(TARGETS korvel_lib EXPORT KorvelTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime)
install(TARGETS korvel RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime)
korvel_install_runpath(korvel "${CMAKE_INSTALL_BINDIR}" runtime)
# The second build of the engine and the program that `korvel droid` hands its work to.
install(TARGETS korvel_droid_lib LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT droid)
install(TARGETS korvel-droid RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT droid)
korvel_install_runpath(korvel-droid "${CMAKE_INSTALL_BINDIR}" droid)
if(TARGET korvel-setup)
  install(TARGETS korvel-setup RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT setup)
endif()
# The Qt parts: the preview and printing library and the module that korvel loads for
# its preview, print and snapshot commands (found on the program's library path).
if(TARGET korvel_gui)
  # libkorvel_gui lies beside libkorvel in both places; the module korvel_cli_gui
  # (apps/CMakeLists.txt) beside the program in the build tree.
  korvel_runpath(korvel_gui INSTALLED "$ORIGIN")
  install(TARGETS korvel_gui LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT gui)
  install(TARGETS korvel_cli_gui LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT gui)
  korvel_install_runpath(korvel_cli_gui "${CMAKE_INSTALL_LIBDIR}" gui)
endif()
# The designer that `korvel design` starts, and the Draftsmith.exe name it is found by.
if(TARGET draftsmith)
  install(TARGETS draftsmith RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT gui)
  korvel_install_runpath(draftsmith "${CMAKE_INSTALL_BINDIR}" gui)
  install(CODE "
    file(CREATE_LINK draftsmith \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Draftsmith.exe\" SYMBOLIC)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Draftsmith.exe -> draftsmith\")
  " COMPONENT gui)
endif()
install(FILES "${PROJECT_SOURCE_DIR}/docs/korvel.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT runtime)

# The public headers are korvel/korvel.h and what it includes, found by following
# its #include lines; installed, their includes name the korvel/ folder, so an
# application needs only <prefix>/include on its include path.
install(CODE "
  set(KORVEL_HEADER_ROOTS \"${PROJECT_SOURCE_DIR}/src;${KORVEL_GENERATED_DIR}\")
  set(KORVEL_HEADER_STAGE \"${PROJECT_BINARY_DIR}/installed-headers\")
  set(KORVEL_HEADER_DEST \"${CMAKE_INSTALL_INCLUDEDIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/KorvelInstallHeaders.cmake\")
" COMPONENT development)

install(EXPORT KorvelTargets NAMESPACE Korvel:: DESTINATION "${KORVEL_CMAKE_DIR}" COMPONENT development)
configure_package_config_file(cmake/KorvelConfig.cmake.in "${PROJECT_BINARY_DIR}/KorvelConfig.cmake"
  INSTALL_DESTINATION "${KORVEL_CMAKE_DIR}")
# Versions that share the SONAME are compatible: the same major version, and before
# 1.0 the same minor version too.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(korvel_compatibility SameMinorVersion)
else()
  set(korvel_compatibility SameMajorVersion)
endif()
write_basic_package_version_file("${PROJECT_BINARY_DIR}/KorvelConfigVersion.cmake"
  COMPATIBILITY ${korvel_compatibility})
install(FILES "${PROJECT_BINARY_DIR}/KorvelConfig.cmake" "${PROJECT_BINARY_DIR}/KorvelConfigVersion.cmake"
  DESTINATION "${KORVEL_CMAKE_DIR}" COMPONENT development)

# korvel.pc names its folders relative to its own place (${pcfiledir}), so that the
# installed tree may move. Only a libdir or includedir given as an absolute path makes
# it name the prefix used at install time (cmake --install --prefix DIR) instead.
set(KORVEL_PC_VERSION "${PROJECT_VERSION}")
if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  # From <prefix>/<libdir>/pkgconfig back to <prefix>: "../.." for lib/, "../../.." for
  # lib/x86_64-linux-gnu/.
  file(RELATIVE_PATH korvel_pc_up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" korvel_pc_up "${korvel_pc_up}")
  set(KORVEL_PC_PREFIX "\${pcfiledir}/${korvel_pc_up}")
  set(KORVEL_PC_LIBDIR_FULL "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(KORVEL_PC_INCLUDEDIR_FULL "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/korvel.pc.in" "${PROJECT_BINARY_DIR}/korvel.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/korvel.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT development)
else()
  install(CODE "
    set(KORVEL_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(KORVEL_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(KORVEL_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(KORVEL_PC_VERSION \"${PROJECT_VERSION}\")
    string(RANDOM LENGTH 12 stamp)
    set(KORVEL_PC_STAGE \"${PROJECT_BINARY_DIR}/installed-pkgconfig-\${stamp}\")
    if(IS_ABSOLUTE \"\${KORVEL_PC_LIBDIR}\")
      set(KORVEL_PC_LIBDIR_FULL \"\${KORVEL_PC_LIBDIR}\")
    else()
      set(KORVEL_PC_LIBDIR_FULL \"\${CMAKE_INSTALL_PREFIX}/\${KORVEL_PC_LIBDIR}\")
    endif()
    if(IS_ABSOLUTE \"\${KORVEL_PC_INCLUDEDIR}\")
      set(KORVEL_PC_INCLUDEDIR_FULL \"\${KORVEL_PC_INCLUDEDIR}\")
    else()
      set(KORVEL_PC_INCLUDEDIR_FULL \"\${CMAKE_INSTALL_PREFIX}/\${KORVEL_PC_INCLUDEDIR}\")
    endif()
    configure_file(\"${PROJECT_SOURCE_DIR}/cmake/korvel.pc.in\" \"\${KORVEL_PC_STAGE}/korvel.pc\" @ONLY)
    file(INSTALL \"\${KORVEL_PC_STAGE}/korvel.pc\" DESTINATION \"\${KORVEL_PC_LIBDIR_FULL}/pkgconfig\")
    file(REMOVE_RECURSE \"\${KORVEL_PC_STAGE}\")
  " COMPONENT development)
endif()
