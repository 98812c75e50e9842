# Helpers shared by every subsystem's CMakeLists.

# engine_library(NAME DIR [DEPS ...]): a static library of every .cpp below DIR.
function(engine_library name dir)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/Source)
        target_link_libraries(${name} PUBLIC ${ARGN})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/Source)
        target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
endfunction()

# engine_tests(NAME DIR [DEPS ...]): one GoogleTest program of every *Test.cpp below DIR,
# leaving out folders below DIR with a CMakeLists.txt of their own (they make their own program).
function(engine_tests name dir)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*Test.cpp)
    file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
    foreach(list_file ${own_lists})
        get_filename_component(own_dir ${list_file} DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${own_dir}/")
    endforeach()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/Source ${CMAKE_SOURCE_DIR}/Tests)
    target_link_libraries(${name} PRIVATE test_support ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen"
                   ENVIRONMENT_MODIFICATION "ENGINE_TEST_DATA=set:${CMAKE_SOURCE_DIR}/Tests/Data")
endfunction()

# engine_fuzzer(NAME SOURCE [DEPS ...]): a libFuzzer target, built only with ENGINE_FUZZ.
function(engine_fuzzer name source)
    if(NOT ENGINE_FUZZ)
        return()
    endif()
    add_executable(${name} ${source})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/Source ${CMAKE_SOURCE_DIR}/Tests)
    target_link_libraries(${name} PRIVATE ${ARGN})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY ENGINE_FUZZERS ${name})
endfunction()

# engine_bench(NAME SOURCE [DEPS ...]): a Google Benchmark program.
function(engine_bench name source)
    add_executable(${name} ${source})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/Source ${CMAKE_SOURCE_DIR}/Tests)
    target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark)
    set_property(GLOBAL APPEND PROPERTY ENGINE_BENCHES ${name})
endfunction()
