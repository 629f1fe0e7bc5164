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
  lirabel_compile_in_batches(${NAME})
endfunction()

# lirabel_compile_in_batches(TARGET): compiles the target's .cpp files in
# batches of LIRABEL_BATCH_SIZE when LIRABEL_UNITY_BUILD is on. CMake's own
# unity files include each source by its absolute path, so a checkout in
# another folder (CI's fresh clone) never hits the compiler cache; these
# batches include them from the repository root, the same text everywhere.
# The batches are made at the end of the folder's CMakeLists.txt, so that a
# source given definitions or options of its own there compiles on its own.
# A header's meta-object code (lirabel_moc) compiles in the batch of the
# source of the same name, or else of the first source that includes the
# header: the batch has parsed the header and the Qt headers it needs already,
# where a file of its own would parse them all once more.
set(LIRABEL_BATCH_SIZE 8)
function(lirabel_compile_in_batches TARGET)
  if(LIRABEL_UNITY_BUILD)
    set_target_properties(${TARGET} PROPERTIES AUTOMOC OFF)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL lirabel_write_batches [[${TARGET}]])")
  else()
    lirabel_moc(${TARGET})
  endif()
endfunction()

function(lirabel_write_batches TARGET)
  get_target_property(all_sources ${TARGET} SOURCES)
  set(sources)
  set(headers)
  foreach(source IN LISTS all_sources)
    get_filename_component(absolute "${source}" ABSOLUTE)
    set(own_settings)
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(value "${absolute}" ${property})
      if(value)
        set(own_settings ON)
      endif()
    endforeach()
    if(absolute MATCHES "\\.cpp$" AND NOT own_settings)
      list(APPEND sources "${absolute}")
    elseif(absolute MATCHES "\\.h$")
      list(APPEND headers "${absolute}")
    endif()
  endforeach()
  set_target_properties(${TARGET} PROPERTIES UNITY_BUILD OFF)
  # The meta-object code first, while the target still lists every source.
  lirabel_write_mocs(${TARGET} HEADER_MOCS header_mocs)
  list(LENGTH sources source_count)
  set(leftover_mocs)
  foreach(header IN LISTS header_mocs)
    lirabel_batch_of_header(batch "${header}" SOURCES ${sources} HEADERS ${headers})
    string(MAKE_C_IDENTIFIER "${header}" name)
    if(batch STREQUAL "")
      list(APPEND leftover_mocs "${name}")
    else()
      list(APPEND mocs_of_batch_${batch} "${name}")
    endif()
  endforeach()
  set(batch_dir "${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_batches")
  set(moc_dir "${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_autogen/include")
  set(index 0)
  set(content "")
  set(count 0)
  set(left ${source_count})
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR left "${left} - 1")
    if(count EQUAL LIRABEL_BATCH_SIZE OR left EQUAL 0)
      set(batch "${batch_dir}/batch_${index}.cpp")
      foreach(name IN LISTS mocs_of_batch_${index})
        string(APPEND content "#include \"moc_${name}.cpp\"\n")
        set_property(SOURCE "${batch}" APPEND PROPERTY OBJECT_DEPENDS "${moc_dir}/moc_${name}.cpp")
      endforeach()
      # Written only when the list changes, so a configure rebuilds nothing.
      file(CONFIGURE OUTPUT "${batch}" CONTENT "${content}" @ONLY)
      target_sources(${TARGET} PRIVATE "${batch}")
      # A source's own class holding a type of its anonymous namespace is
      # fine; GCC warns only because, in a batch, the source is not the main file.
      set_source_files_properties("${batch}" PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      math(EXPR index "${index} + 1")
      set(content "")
      set(count 0)
    endif()
  endforeach()
  lirabel_write_moc_file(${TARGET} ${leftover_mocs})
  # The batched files leave the target's sources. Not by a source property:
  # that holds for every target of the folder, and a screenshot tool sharing
  # a file with a suite (a fixture) would then compile it nowhere.
  get_target_property(with_batches ${TARGET} SOURCES)
  set(kept)
  foreach(source IN LISTS with_batches)
    get_filename_component(absolute "${source}" ABSOLUTE)
    if(NOT absolute IN_LIST sources)
      list(APPEND kept "${source}")
    endif()
  endforeach()
  set_property(TARGET ${TARGET} PROPERTY SOURCES ${kept})
endfunction()

# lirabel_batch_of_header(OUT HEADER SOURCES s... HEADERS h...): the index of
# the batch (LIRABEL_BATCH_SIZE sources each, in order) holding the source
# named as HEADER (a path from the repository root), or else the first source
# that includes it, or else the batch of a header of the target that includes
# it; empty if none does.
function(lirabel_batch_of_header OUT HEADER)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS" ${ARGN})
  set(${OUT} "" PARENT_SCOPE)
  string(REGEX REPLACE "\\.h$" ".cpp" own_source "${PROJECT_SOURCE_DIR}/${HEADER}")
  list(FIND ARG_SOURCES "${own_source}" position)
  if(position EQUAL -1)
    lirabel_first_includer(position "${HEADER}" ${ARG_SOURCES})
  endif()
  if(NOT position EQUAL -1)
    math(EXPR batch "${position} / ${LIRABEL_BATCH_SIZE}")
    set(${OUT} ${batch} PARENT_SCOPE)
    return()
  endif()
  list(REMOVE_ITEM ARG_HEADERS "${PROJECT_SOURCE_DIR}/${HEADER}")
  set(headers ${ARG_HEADERS})
  while(headers)
    lirabel_first_includer(position "${HEADER}" ${headers})
    if(position EQUAL -1)
      break()
    endif()
    list(GET headers ${position} includer)
    file(RELATIVE_PATH includer "${PROJECT_SOURCE_DIR}" "${includer}")
    lirabel_batch_of_header(batch "${includer}" SOURCES ${ARG_SOURCES} HEADERS ${ARG_HEADERS})
    if(NOT batch STREQUAL "")
      set(${OUT} ${batch} PARENT_SCOPE)
      return()
    endif()
    math(EXPR position "${position} + 1")
    list(SUBLIST headers ${position} -1 headers)
  endwhile()
endfunction()

# lirabel_first_includer(OUT HEADER FILES...): the position among FILES of the
# first that includes HEADER (a path from the repository root), by a path
# from the repository root or from its own folder; -1 if none does.
function(lirabel_first_includer OUT HEADER)
  get_filename_component(header_name "${HEADER}" NAME)
  string(REPLACE "." "\\." header_name "${header_name}")
  set(index 0)
  foreach(file IN LISTS ARGN)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*/)?${header_name}\"")
    get_filename_component(file_dir "${file}" DIRECTORY)
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
      foreach(base IN ITEMS "${PROJECT_SOURCE_DIR}" "${file_dir}")
        get_filename_component(candidate "${base}/${included}" ABSOLUTE)
        if(candidate STREQUAL "${PROJECT_SOURCE_DIR}/${HEADER}")
          set(${OUT} ${index} PARENT_SCOPE)
          return()
        endif()
      endforeach()
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${OUT} -1 PARENT_SCOPE)
endfunction()

# lirabel_moc(TARGET): Qt's meta-object code for TARGET, made by moc file by
# file instead of by AUTOMOC, at the end of the folder's CMakeLists.txt. A header
# of the target with Q_OBJECT, Q_GADGET or Q_NAMESPACE gets a moc_*.cpp, and all
# of them compile as one file (or in the target's batches:
# lirabel_compile_in_batches); a source that includes its own "<name>.moc"
# (each test file) gets that file. For a header, moc sees the repository and
# the Qt headers the target uses, enough to know every type its signals and
# properties name; AUTOMOC also has it parse the C++ library and every other
# system header, several times the work, in a step the compiler cache cannot
# keep.
function(lirabel_moc TARGET)
  set_target_properties(${TARGET} PROPERTIES AUTOMOC OFF)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL lirabel_write_mocs [[${TARGET}]])")
endfunction()

# lirabel_write_mocs(TARGET [HEADER_MOCS var]): with HEADER_MOCS, the headers
# given meta-object code (paths from the repository root) go to var, for the
# caller to compile; without it they compile as one file.
function(lirabel_write_mocs TARGET)
  cmake_parse_arguments(ARG "" "HEADER_MOCS" "" ${ARGN})
  get_target_property(sources ${TARGET} SOURCES)
  # The folder and its place first among the include folders are those
  # AUTOMOC used: the same compile commands, so the compiler cache keeps
  # what was compiled before.
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_autogen/include")
  target_include_directories(${TARGET} BEFORE PRIVATE "${out_dir}")
  set(includes "$<REMOVE_DUPLICATES:$<FILTER:$<TARGET_PROPERTY:${TARGET},INCLUDE_DIRECTORIES>,INCLUDE,^${PROJECT_SOURCE_DIR}$|/qt6(/|$)>>")
  set(definitions "$<TARGET_PROPERTY:${TARGET},COMPILE_DEFINITIONS>")
  set(generated)
  set(headers)
  set(header_mocs)
  foreach(source IN LISTS sources)
    get_filename_component(absolute "${source}" ABSOLUTE)
    if(NOT EXISTS "${absolute}" OR NOT absolute MATCHES "\\.(cpp|h)$")
      continue()
    endif()
    get_filename_component(stem "${absolute}" NAME_WE)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${absolute}")
    if(absolute MATCHES "\\.cpp$")
      file(STRINGS "${absolute}" own_moc REGEX "^#include \"${stem}\\.moc\"")
      if(NOT own_moc)
        continue()
      endif()
      set(output "${out_dir}/${stem}.moc")
      set(include_option)
      # A test file's own classes are read with the repository's headers
      # only: their slots name no type moc must look up in Qt's headers, so
      # what it writes is the same (checked for every suite), and parsing
      # QtTest's headers was most of its time.
      set(search_path "-I${PROJECT_SOURCE_DIR}")
      set_property(SOURCE "${absolute}" APPEND PROPERTY OBJECT_DEPENDS "${output}")
    else()
      file(STRINGS "${absolute}" meta_object REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)")
      if(NOT meta_object)
        continue()
      endif()
      string(MAKE_C_IDENTIFIER "${relative}" name)
      set(output "${out_dir}/moc_${name}.cpp")
      # The generated code includes the header from the repository root.
      set(include_option "-f${relative}")
      set(search_path "-I$<JOIN:${includes},;-I>")
      list(APPEND headers "${relative}")
      list(APPEND header_mocs "${name}")
    endif()
    add_custom_command(OUTPUT "${output}"
      COMMAND Qt6::moc "${search_path}" "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>"
              ${include_option} --output-dep-file --dep-file-path "${output}.d"
              -o "${output}" "${absolute}"
      DEPENDS "${absolute}" Qt6::moc DEPFILE "${output}.d"
      COMMENT "Generating meta-object code for ${relative}" COMMAND_EXPAND_LISTS VERBATIM)
    list(APPEND generated "${output}")
  endforeach()
  if(ARG_HEADER_MOCS)
    set(${ARG_HEADER_MOCS} ${headers} PARENT_SCOPE)
  endif()
  if(NOT generated)
    return()
  endif()
  set_source_files_properties(${generated} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${TARGET} PRIVATE ${generated})
  if(NOT ARG_HEADER_MOCS)
    lirabel_write_moc_file(${TARGET} ${header_mocs})
  endif()
endfunction()

# lirabel_write_moc_file(TARGET NAME...): one file compiling the meta-object
# code of the headers NAME... (moc_NAME.cpp) of TARGET.
function(lirabel_write_moc_file TARGET)
  if(NOT ARGN)
    return()
  endif()
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_autogen/include")
  set(content "")
  set(outputs)
  foreach(name IN LISTS ARGN)
    string(APPEND content "#include \"moc_${name}.cpp\"\n")
    list(APPEND outputs "${out_dir}/moc_${name}.cpp")
  endforeach()
  # Written only when the list changes, so a configure rebuilds nothing.
  file(CONFIGURE OUTPUT "${out_dir}/mocs.cpp" CONTENT "${content}" @ONLY)
  target_sources(${TARGET} PRIVATE "${out_dir}/mocs.cpp")
  set_property(SOURCE "${out_dir}/mocs.cpp" APPEND PROPERTY OBJECT_DEPENDS ${outputs})
endfunction()

# lirabel_add_test(NAME LIBS lib1 ... [LABELS l ...] [FIXTURES f ...] [TIMEOUT s]
#                  [EACH_FILE] [OWN_BUS] [LAUNCHER command])
# One QtTest executable made of every tst_*.cpp of the current folder; each
# file registers its test classes with LIRABEL_TEST(Class). EACH_FILE runs
# each file's classes as a test of its own (NAME_<file without tst_>), so they
# run side by side; OWN_BUS gives each run a D-Bus session of its own, for
# suites that take Lirabel's names on the session bus; LAUNCHER runs the
# executable through a command of the caller's.
function(lirabel_add_test NAME)
  cmake_parse_arguments(ARG "EACH_FILE;OWN_BUS" "TIMEOUT;LAUNCHER" "LIBS;LABELS;FIXTURES;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  add_executable(${NAME} ${sources} ${ARG_SOURCES})
  # In batches like the modules: a suite file's own code is small beside the
  # Qt and test templates it instantiates, which a batch compiles once.
  lirabel_compile_in_batches(${NAME})
  target_link_libraries(${NAME} PRIVATE LirabelTestSupport ${ARG_LIBS})
  target_precompile_headers(${NAME} REUSE_FROM LirabelTestSupport)
  target_compile_options(${NAME} PRIVATE ${LIRABEL_TEST_COMPILE_OPTIONS})
  set(launcher ${ARG_LAUNCHER})
  if(ARG_OWN_BUS)
    set(launcher "${PROJECT_SOURCE_DIR}/scripts/own-bus.sh")
  endif()
  set(tests)
  if(ARG_EACH_FILE)
    foreach(source IN LISTS sources)
      get_filename_component(stem "${source}" NAME_WE)
      string(REGEX REPLACE "^tst_" "" part "${stem}")
      add_test(NAME ${NAME}_${part} COMMAND ${launcher} $<TARGET_FILE:${NAME}> ${stem})
      list(APPEND tests ${NAME}_${part})
    endforeach()
  else()
    add_test(NAME ${NAME} COMMAND ${launcher} $<TARGET_FILE:${NAME}>)
    set(tests ${NAME})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # A test function that hangs fails on its own, named, while the suite still
  # has time to report it: at half the suite's time-out, at most two minutes.
  # On a busy machine the slowest function takes a sixth of its share (an
  # audio one under the sanitizers); QtTest's own five minutes would outlast
  # most suites' time-outs, and CTest's end of a suite names no function.
  math(EXPR function_timeout "${ARG_TIMEOUT} * 1000 / 2")
  if(function_timeout GREATER 120000)
    set(function_timeout 120000)
  endif()
  # Under CTest a skip fails (the setup installs everything the tests use), the
  # keychain tests use the session's test keyring, the interface is French
  # whatever the caller's languages, and a crash ends the run at once with its
  # signal (QtTest's crash handler would attach a debugger to a large suite,
  # which under load can outlast the time-out; the sanitizers print the stack).
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                       ENVIRONMENT "LIRABEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};LIRABEL_FIXTURES_DIR=${PROJECT_SOURCE_DIR}/tests/fixtures;LIRABEL_FAIL_ON_SKIP=1;LIRABEL_TEST_KEYRING=1;QTEST_DISABLE_STACK_DUMP=1;QTEST_FUNCTION_TIMEOUT=${function_timeout};LC_ALL=C.UTF-8;LANGUAGE=")
  if(ARG_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_FIXTURES)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  set(${NAME}_TESTS ${tests} PARENT_SCOPE)
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/OptionalTargets.cmake)
