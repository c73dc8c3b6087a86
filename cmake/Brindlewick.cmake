# Helpers shared by the folder CMake files.

# brw_library(<target> <dir> [QT] [WHOLE] [DEPS ...] [EXCLUDE ...]): one static
# library from every .cpp below <dir> (new files are picked up without editing
# any list) except the files named in EXCLUDE (a program's main.cpp).
# WHOLE links every object of the library into whatever uses it, so objects
# that only register themselves (formats in their own files) are never
# dropped by the linker.
function(brw_library target)
  cmake_parse_arguments(ARG "QT;WHOLE" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  if(ARG_QT)
    file(GLOB_RECURSE resources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
    list(APPEND sources ${resources})
  endif()
  if(NOT sources)
    # A folder that has only headers so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  set(archive ${target})
  if(ARG_WHOLE)
    set(archive ${target}_archive)
  endif()
  add_library(${archive} STATIC ${sources})
  target_include_directories(${archive} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${archive} PUBLIC ${ARG_DEPS})
  if(ARG_QT)
    set_target_properties(${archive} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  if(ARG_WHOLE)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${archive}>")
  endif()
endfunction()

# brw_tests(<label> [QT] DEPS ...): one GoogleTest executable from every
# .cpp in the current test folder; each test case becomes a CTest test
# labelled <label>.
function(brw_tests label)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(target test_${label})
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  else()
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${target} PRIVATE
    BRW_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    BRW_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output/${label}")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/test-output/${label}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label}
               # A main window registers the program's file types in the
               # user's data folder: tests keep to a folder of the build.
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-output/${label}/xdg-data")
endfunction()
