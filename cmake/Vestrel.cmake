# Helpers shared by every folder: one static library per folder, one test
# program per folder's tests/, and the three shared-library deliverables.

function(vestrel_warnings target)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VESTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12 when it optimises reports overlapping or out-of-bounds copies
    # inside the inlined libstdc++ of `"text" + std::string` and of vector
    # inserts that cannot happen (known false positives of that compiler,
    # at -O2 too where more code is inlined, as in a unity batch). They stay
    # visible as warnings; as errors they would stop an optimised build.
    target_compile_options(${target} PRIVATE
      "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<CONFIG:Release,RelWithDebInfo>>:-Wno-error=restrict;-Wno-error=array-bounds>")
  endif()
endfunction()

# Sources of a folder: every .cpp below it except tests, fuzz targets,
# GUI code (ui/, except platform/ui which is headless) and the sub-folders
# that are targets of their own. The patterns see the path inside the
# source tree, "/" before it, so that the folders above the tree (a
# checkout named "tests" or "obsforge") exclude nothing.
function(vestrel_glob_sources out dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(kept "")
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if("/${rel}" MATCHES "/(tests|fuzz|testing)/")
      continue()
    endif()
    if(rel MATCHES "/ui/" AND NOT rel MATCHES "^platform/")
      continue()
    endif()
    set(excluded FALSE)
    foreach(ex IN LISTS ARG_EXCLUDE)
      if("/${rel}" MATCHES "${ex}")
        set(excluded TRUE)
      endif()
    endforeach()
    if(NOT excluded)
      list(APPEND kept ${src})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# vestrel_folder_library(<name> [DEPS targets...] [PRIVATE_DEPS ...] [EXCLUDE regex...])
# A folder with no sources yet is an interface target, so that folders above
# it can already name it.
function(vestrel_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  vestrel_glob_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR} EXCLUDE ${ARG_EXCLUDE})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    vestrel_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# vestrel_add_tests(<label> LIBS targets... [SOURCES_DIR dir]
#                   [SHARED_SOURCES files...] [INCLUDES dirs...])
# One GoogleTest program per folder; each test runs in its own process
# (process-wide state such as the current coordinate system stays isolated).
# SHARED_SOURCES are test helpers another folder's tests also use.
function(vestrel_add_tests label)
  cmake_parse_arguments(ARG "" "SOURCES_DIR" "LIBS;SHARED_SOURCES;INCLUDES" ${ARGN})
  if(NOT ARG_SOURCES_DIR)
    set(ARG_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_SOURCES_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe ${label}_tests)
  add_executable(${exe} ${srcs} ${ARG_SHARED_SOURCES})
  target_include_directories(${exe} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} vestrel_testsupport GTest::gtest_main GTest::gmock)
  vestrel_warnings(${exe})
  # A folder whose tests carry the gui label (set_property(DIRECTORY APPEND
  # PROPERTY LABELS gui) before this call) gets its tests started through
  # scripts/with-own-display.sh: every test process runs on an X server of
  # its own that the wrapper starts and stops, so `ctest -j` needs no display
  # around it and no test waits for, or loses, a display another one shares.
  # gtest_discover_tests runs the test program through the target's
  # CROSSCOMPILING_EMULATOR, here simply the wrapper in front of it.
  get_property(dir_labels DIRECTORY PROPERTY LABELS)
  if("gui" IN_LIST dir_labels)
    set_property(TARGET ${exe} PROPERTY
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/with-own-display.sh)
  endif()
  gtest_discover_tests(${exe}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${label}
    DISCOVERY_TIMEOUT 120)
endfunction()

# vestrel_shared_deliverable(<Deliverable> <internal> [EXCLUDE regex...])
# The folder's code is built once as a static library of hidden symbols
# (tests link it to reach the internals); the deliverable .so wraps it whole,
# so only what the public header marks as exported is visible.
function(vestrel_shared_deliverable deliverable internal)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  vestrel_glob_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR} EXCLUDE ${ARG_EXCLUDE})
  if(NOT srcs)
    message(STATUS "${deliverable}: no sources yet, not built")
    return()
  endif()
  add_library(${internal} STATIC ${srcs})
  target_include_directories(${internal}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${internal} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  vestrel_warnings(${internal})

  # A shared library needs one source of its own; the code is all in ${internal}.
  # file(CONFIGURE) rewrites it only when its text changes: a rewrite on every
  # configure would recompile and relink everything above it each build.
  set(anchor ${CMAKE_CURRENT_BINARY_DIR}/${deliverable}_anchor.cpp)
  file(CONFIGURE OUTPUT ${anchor}
    CONTENT "// ${deliverable}: the code lives in ${internal}, linked whole.\n")
  add_library(${deliverable} SHARED ${anchor})
  target_link_libraries(${deliverable} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${internal}>")
  target_include_directories(${deliverable} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_options(${deliverable} PRIVATE -Wl,--no-undefined)
  set_target_properties(${deliverable} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON LINKER_LANGUAGE CXX)
endfunction()

# vestrel_add_fuzzers(LIBS targets...)
# Every <folder>/fuzz/*.cpp is a libFuzzer target (fuzz_<file name>), built
# only in the sanitizer build that scripts/fuzz.sh configures with clang.
function(vestrel_add_fuzzers)
  if(NOT VESTREL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src IN LISTS srcs)
    get_filename_component(stem ${src} NAME_WE)
    add_executable(fuzz_${stem} ${src})
    target_link_libraries(fuzz_${stem} PRIVATE ${ARG_LIBS})
    target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${stem} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
    add_dependencies(vestrel_fuzzers fuzz_${stem})
  endforeach()
endfunction()
