# One static library per source directory, named after it; sources are every
# .cpp in the directory but a program's entry (main.cpp). Include paths are
# rooted at the project root so that headers are named by their path
# ("src/core/memory/heap.h"). The arguments after the directory are every
# library of the tree whose headers the directory includes (scripts/check_links
# compares them with the includes), and any package the library uses.
function(engine_library name dir)
  file(GLOB _sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
  set_property(GLOBAL APPEND PROPERTY ENGINE_LIBRARY_FOLDERS "${name}=${dir}")
  if(NOT _sources)
    # A directory of headers only: interfaces and value types.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    if(ARGN)
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
    return()
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
  if(ENGINE_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

# A program from one source file (named from the project root), linked with the given libraries; in a fuzz
# build its libraries carry coverage instrumentation, so the program links
# the fuzzer's runtime hooks too.
function(engine_program name source)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  if(ENGINE_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# One GoogleTest executable per library, from every .cpp under the test
# directory, registered with CTest test by test so that ctest -j runs them in
# parallel.
function(engine_test name dir)
  file(GLOB _sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${ARGN} engine_test_main)
  if(ENGINE_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
  if(ENGINE_SANITIZE MATCHES "thread")
    # ThreadSanitizer cannot see the OpenMP runtime's own synchronisation:
    # parallel loops run on one thread there. (Its suppressions are named
    # by the test main itself, tests/support/test_main.cpp.)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ENGINE_TEST_TIMEOUT} ENVIRONMENT OMP_NUM_THREADS=1)
  elseif(ENGINE_SANITIZE MATCHES "undefined")
    # The undefined-behaviour checks only print and go on by default: a
    # finding fails the test that meets it.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ENGINE_TEST_TIMEOUT}
                         ENVIRONMENT UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ENGINE_TEST_TIMEOUT})
  endif()
endfunction()

# Labels the tests of an engine_test executable whose names match the
# regular expression (say, the end-to-end runs among a library's tests).
# Their names are known only once ctest reads the discovered list, so a file
# included after the discovery's own sets the label there.
function(engine_test_label name regex label)
  # One file a call: a program can give one label to several name patterns.
  string(MD5 _key "${regex}")
  set(_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_label_${label}_${_key}.cmake")
  # End-to-end tests run whole programs; like the other end-to-end suites
  # their time limit is 600 s (still only a guard against a hang).
  set(_extra "")
  if(label STREQUAL "e2e" AND ENGINE_TEST_TIMEOUT LESS 600)
    set(_extra " TIMEOUT 600")
  endif()
  file(WRITE "${_file}"
    "foreach(_test IN LISTS ${name}_TESTS)\n"
    "  if(_test MATCHES [==[${regex}]==])\n"
    "    set_tests_properties(\"\${_test}\" PROPERTIES LABELS ${label}${_extra})\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_file}")
endfunction()

# Writes one line per library made by engine_library: its name, its folder
# and the libraries it links directly, as the build knows them.
function(engine_write_library_links path)
  get_property(_entries GLOBAL PROPERTY ENGINE_LIBRARY_FOLDERS)
  set(_content "")
  foreach(_entry ${_entries})
    string(REPLACE "=" ";" _pair "${_entry}")
    list(GET _pair 0 _name)
    list(GET _pair 1 _dir)
    set(_links "$<IF:$<STREQUAL:$<TARGET_PROPERTY:${_name},TYPE>,INTERFACE_LIBRARY>,$<TARGET_PROPERTY:${_name},INTERFACE_LINK_LIBRARIES>,$<TARGET_PROPERTY:${_name},LINK_LIBRARIES>>")
    string(APPEND _content "${_name} ${_dir} $<JOIN:${_links}, >\n")
  endforeach()
  file(GENERATE OUTPUT ${path} CONTENT "${_content}")
endfunction()
