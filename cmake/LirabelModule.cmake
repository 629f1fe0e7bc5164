# Helpers shared by every module. Each module folder owns its CMakeLists.txt
# and lists its dependencies; sources are the .cpp/.h files of the folder.

# Adds every child folder of DIR that has a CMakeLists.txt; the folders named
# in FIRST come first, in that order, so modules can test for their siblings.
function(lirabel_add_subdirectories DIR)
  cmake_parse_arguments(ARG "" "" "FIRST" ${ARGN})
  set(children)
  foreach(name IN LISTS ARG_FIRST)
    list(APPEND children "${CMAKE_CURRENT_SOURCE_DIR}/${DIR}/${name}")
  endforeach()
  file(GLOB others LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/${DIR}/*")
  list(SORT others)
  list(APPEND children ${others})
  list(REMOVE_DUPLICATES children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# lirabel_add_library(NAME DEPS dep1 dep2 ... [RESOURCES file.qrc ...])
# A library (static unless LIRABEL_SHARED_MODULES) made of the .cpp/.h files of the current folder.
# Includes are written from the repository root ("LirabelUI/core/AppSettings.h").
function(lirabel_add_library NAME)
  cmake_parse_arguments(ARG "" "" "DEPS;RESOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    # A module with no code yet links as nothing, so its dependents still build.
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${NAME} INTERFACE ${ARG_DEPS})
    return()
  endif()
  file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${NAME} ${LIRABEL_MODULE_TYPE} ${sources} ${headers} ${ARG_RESOURCES})
  target_include_directories(${NAME} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${NAME} PUBLIC ${ARG_DEPS})
endfunction()

# lirabel_add_test(NAME LIBS lib1 ... [LABELS l ...] [FIXTURES f ...] [TIMEOUT s])
# One QtTest executable made of every tst_*.cpp of the current folder; each
# file registers its test classes with LIRABEL_TEST(Class).
function(lirabel_add_test NAME)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;LABELS;FIXTURES;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  add_executable(${NAME} ${sources} ${ARG_SOURCES})
  target_link_libraries(${NAME} PRIVATE LirabelTestSupport ${ARG_LIBS})
  add_test(NAME ${NAME} COMMAND ${NAME})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Under CTest a skip fails (the setup installs everything the tests use), the
  # keychain tests use the session's test keyring, and the interface is French
  # whatever the caller's languages.
  set_tests_properties(${NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                       ENVIRONMENT "LIRABEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};LIRABEL_FIXTURES_DIR=${PROJECT_SOURCE_DIR}/tests/fixtures;LIRABEL_FAIL_ON_SKIP=1;LIRABEL_TEST_KEYRING=1;LC_ALL=C.UTF-8;LANGUAGE=")
  if(ARG_LABELS)
    set_tests_properties(${NAME} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_FIXTURES)
    set_tests_properties(${NAME} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/OptionalTargets.cmake)
