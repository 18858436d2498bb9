# Each subsystem folder under src/ is built from every .cpp in it into an object
# library `korvel_<name>_obj`; `korvel_<name>` is the static library of those objects
# (what tests and programs link), and libkorvel gathers the objects of all core
# subsystems. A folder without sources yet is an interface library so that
# dependants can already name it.
#
# Every core object is compiled with hidden symbols: only what the headers mark
# KORVEL_EXPORT (rtl/Export.h) is visible outside libkorvel.
set(KORVEL_CORE_OBJECTS "" CACHE INTERNAL "")

function(korvel_subsystem name)
  cmake_parse_arguments(ARG "CORE" "" "DEPENDS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp")
  if(NOT sources)
    add_library(korvel_${name} INTERFACE)
    target_include_directories(korvel_${name} INTERFACE "${PROJECT_SOURCE_DIR}/src" "${KORVEL_GENERATED_DIR}")
    foreach(dep IN LISTS ARG_DEPENDS)
      target_link_libraries(korvel_${name} INTERFACE korvel_${dep})
    endforeach()
    target_link_libraries(korvel_${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(korvel_${name}_obj OBJECT ${sources})
  target_include_directories(korvel_${name}_obj PUBLIC "${PROJECT_SOURCE_DIR}/src" "${KORVEL_GENERATED_DIR}")
  target_link_libraries(korvel_${name}_obj PUBLIC ${ARG_LIBS})
  set_target_properties(korvel_${name}_obj PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(korvel_${name}_obj PRIVATE KORVEL_BUILDING_LIBRARY)
  add_library(korvel_${name} STATIC $<TARGET_OBJECTS:korvel_${name}_obj>)
  target_include_directories(korvel_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${KORVEL_GENERATED_DIR}")
  target_link_libraries(korvel_${name} PUBLIC ${ARG_LIBS})
  foreach(dep IN LISTS ARG_DEPENDS)
    # Headers of lower subsystems are visible to the objects; the static library
    # carries the link dependency.
    target_include_directories(korvel_${name}_obj PUBLIC
      $<TARGET_PROPERTY:korvel_${dep},INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(korvel_${name}_obj PUBLIC
      $<TARGET_PROPERTY:korvel_${dep},INTERFACE_LINK_LIBRARIES>)
    target_link_libraries(korvel_${name} PUBLIC korvel_${dep})
  endforeach()
  if(ARG_CORE)
    set(KORVEL_CORE_OBJECTS ${KORVEL_CORE_OBJECTS} korvel_${name}_obj CACHE INTERNAL "")
  endif()
endfunction()

# Tests of one subsystem: tests/<name>/*.cpp -> executable test_<name>, run from
# that folder so fixtures sit beside the tests that use them.
function(korvel_subsystem_tests name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE korvel_testsupport GTest::gtest_main GTest::gmock)
  if(TARGET korvel_${name})
    target_link_libraries(test_${name} PRIVATE korvel_${name})
  endif()
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(test_${name} PRIVATE korvel_${dep})
  endforeach()
  gtest_discover_tests(test_${name}
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${name}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600)
endfunction()
