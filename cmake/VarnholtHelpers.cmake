# varnholt_include_root(<out var> <folder>)
# An include root that holds only `folder` (a link to it, under its own name), so that
# "<folder name>/x.h" resolves there and no other folder of the source tree does.
function(varnholt_include_root out folder)
  get_filename_component(leaf ${folder} NAME)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${folder})
  string(REPLACE "/" "_" key "${relative}")
  set(root "${PROJECT_BINARY_DIR}/include/${key}")
  if(NOT IS_SYMLINK "${root}/${leaf}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${folder}" "${root}/${leaf}" SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# varnholt_expose(<target> <folder>)
# The target's users include its headers as "<folder name>/x.h" and reach nothing else
# through it: each target exposes only its own folder, so a header of a layer that is
# not linked cannot be included by accident.
function(varnholt_expose target folder)
  varnholt_include_root(root ${folder})
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# varnholt_add_test(<name> SOURCES <files...> LIBS <targets...> [PLUGIN] [TIMEOUT <s>])
# Builds a QtTest executable, registers it with CTest under the offscreen platform.
# Test executables export their symbols dynamically so that the simulated host's
# mv* functions linked into them are visible to the plug-in's dlsym lookups.
# PLUGIN: the test also dlopen()s the built plug-in; its path arrives as VARNHOLT_PLUGIN_PATH.
function(varnholt_add_test name)
  cmake_parse_arguments(T "PLUGIN" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt5::Test)
  # Shared test helpers are included as "tests/common/...".
  varnholt_include_root(tests_root ${PROJECT_SOURCE_DIR}/tests)
  target_include_directories(${name} PRIVATE ${tests_root})
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  target_compile_definitions(${name} PRIVATE
    VARNHOLT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VARNHOLT_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(T_PLUGIN)
    add_dependencies(${name} varnholt)
    target_compile_definitions(${name} PRIVATE VARNHOLT_PLUGIN_PATH="$<TARGET_FILE:varnholt>")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${VARNHOLT_TEST_ENV}" TIMEOUT ${T_TIMEOUT})
endfunction()

# Every folder that holds a CMakeLists.txt below `dir` is added, so parallel work on
# separate test or benchmark folders never edits a shared list.
function(varnholt_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${dir}/*/CMakeLists.txt")
  list(SORT children)
  foreach(child ${children})
    get_filename_component(folder ${child} DIRECTORY)
    add_subdirectory(${folder})
  endforeach()
endfunction()

# varnholt_layer(<target> LIBS <public deps...>)
# One static library per layer folder, made of every source in that folder, so that
# work on separate classes of the same layer never edits a shared list.
function(varnholt_layer name)
  cmake_parse_arguments(L "" "" "LIBS;PRIVATE_LIBS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/*.ui")
  foreach(ex ${L_EXCLUDE})
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${ex}")
  endforeach()
  add_library(${name} STATIC ${sources})
  # The moc/uic step's timestamp does not notice files added to the folder (a merge that
  # brings a new class or form), so an existing build dir would keep the old moc output.
  # When the file list changed since the last configure, drop the timestamp.
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt")
  set(previous "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" previous)
  endif()
  if(NOT previous STREQUAL "${sources}")
    file(WRITE "${list_file}" "${sources}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp")
  endif()
  varnholt_expose(${name} ${CMAKE_CURRENT_SOURCE_DIR})
  # Its own folder for itself only: generated forms include the folder's widgets by bare name.
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS} PRIVATE ${L_PRIVATE_LIBS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
