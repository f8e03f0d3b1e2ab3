# zeter_library(name [LINKS ...]): one library per folder; every .cpp below the
# folder except tests/, bench/, demo/ and worker/ (small programs of their own) and
# sub-folders whose CMakeLists.txt makes a zeter_library of their own belongs to it.
function(zeter_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  # Filtered by their paths inside the folder: the checkout's own path may hold those names.
  file(GLOB_RECURSE sources RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(^|/)(tests|bench|demo|worker)/")
  list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  file(GLOB_RECURSE sub_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sub_list ${sub_lists})
    file(STRINGS ${sub_list} makes_library REGEX "^[ \t]*zeter_library\\(")
    if(NOT makes_library)
      continue()
    endif()
    get_filename_component(sub ${sub_list} DIRECTORY)
    foreach(src ${sources})
      cmake_path(IS_PREFIX sub ${src} NORMALIZE below)
      if(below)
        list(REMOVE_ITEM sources ${src})
      endif()
    endforeach()
  endforeach()
  add_library(${name} STATIC ${sources})
  # clang 14 with libstdc++ 12 does not compile qpdf's JSON.hh as C++20; the fuzz build
  # (the only one with clang) compiles the sources that include qpdf as C++17, each alone.
  if(ZETER_FUZZ)
    foreach(src ${sources})
      file(STRINGS ${src} uses_qpdf REGEX "#include <qpdf/")
      if(uses_qpdf)
        set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS -std=c++17 SKIP_PRECOMPILE_HEADERS ON
                                    SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE zeter_warnings)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if(ZETER_LLD)
    target_compile_options(${name} PRIVATE -ffunction-sections -fdata-sections)
  endif()
endfunction()

# Headers nearly every test file uses, compiled once per test program.
set(ZETER_TEST_PCH <gtest/gtest.h> <QString> <QStringList> <QByteArray> <QDir> <QFile> <QTemporaryDir>
                   <vector> <memory> <string>)

# zeter_tests(LINKS ... [SOURCES ...] [INCLUDES ...] [OWN_PROGRAM ...]): every tests/*_test.cpp
# of the folder, with the folder's test helpers (the other tests/*.cpp) and SOURCES, is one
# test program <folder>_tests, run with the shared test main (offscreen Qt, private temp
# and lock folders); ctest runs each test in a process of its own. The test files of one
# folder share the program: their suites, tests and helpers outside an anonymous
# namespace have names of their own. A test file named in OWN_PROGRAM (one that sets the
# process up before the test main runs) is a program of its own, <folder>_<name>.
function(zeter_tests)
  if(NOT ZETER_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINKS;SOURCES;INCLUDES;OWN_PROGRAM" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(FILTER helpers EXCLUDE REGEX "_test\\.cpp$")
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(programs "")
  foreach(own ${ARG_OWN_PROGRAM})
    set(src ${CMAKE_CURRENT_SOURCE_DIR}/tests/${own})
    list(REMOVE_ITEM tests ${src})
    get_filename_component(base ${own} NAME_WE)
    list(APPEND programs ${folder}_${base})
    set(sources_of_${folder}_${base} ${src})
  endforeach()
  if(tests)
    list(APPEND programs ${folder}_tests)
    set(sources_of_${folder}_tests ${tests})
  endif()
  foreach(target ${programs})
    add_executable(${target} ${sources_of_${target}} ${helpers} ${ARG_SOURCES})
    target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} zeter_testmain zeter_warnings)
    target_precompile_headers(${target} PRIVATE ${ZETER_TEST_PCH})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    # ZETER_TEST_TEMPLATES: where the test programs keep the empty databases they copy.
    # The time limits only catch a hang: a test that runs a program a few times takes
    # minutes on two loaded cores, and a limit set here overrides ctest --timeout.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 600 PROPERTIES TIMEOUT 900 LABELS "${folder}"
                         ENVIRONMENT "ZETER_TEST_TEMPLATES=${CMAKE_BINARY_DIR}/test-templates")
  endforeach()
endfunction()
