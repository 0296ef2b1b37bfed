# One static library per source directory, named after it; sources are every
# .cpp in the directory. Include paths are rooted at the project root so that
# headers are named by their path ("src/core/memory/heap.h").
function(engine_library name dir)
  file(GLOB _sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT _sources)
    # A directory whose sources are still to come: headers only.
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
    # parallel loops run on one thread there.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ENVIRONMENT OMP_NUM_THREADS=1)
  elseif(ENGINE_SANITIZE MATCHES "undefined")
    # The undefined-behaviour checks only print and go on by default: a
    # finding fails the test that meets it.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
                         ENVIRONMENT UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
