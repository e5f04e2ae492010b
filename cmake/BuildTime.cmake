# What shortens a whole build from a clean tree, as CI makes one
# (scripts/build.sh sets them when VESTREL_CI_BUILD is set). Each keeps the
# flags and -O level the code is compiled with: only no debug information,
# a faster linker, and the files of a target compiled in unity batches.
# A developer's build keeps the defaults: debug information, and one file
# compiled at a time, which ccache and an edit-compile loop want.

option(VESTREL_DEBUG_INFO "Compile with debug information" ON)
set(VESTREL_UNITY_BATCH 0 CACHE STRING
    "Compile the sources of a target in unity batches of this many files (0: one file at a time)")
set(VESTREL_LINKER "" CACHE STRING "Linker the compiler driver uses (-fuse-ld=; empty: its default)")

if(NOT VESTREL_DEBUG_INFO)
  # After the build type's -g on the command line, so it wins.
  add_compile_options(-g0)
endif()
if(VESTREL_LINKER)
  add_link_options(-fuse-ld=${VESTREL_LINKER})
endif()

# Every target below a folder, sub-folders included.
function(vestrel_targets_below out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vestrel_targets_below(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Applied once every folder has made its targets. A unity batch compiles
# several .cpp files of one target as one: the headers they share are parsed
# and their inline code generated once. Names inside a file's anonymous
# namespace must therefore differ from those of the other files of its target.
function(vestrel_apply_build_time_settings)
  if(NOT VESTREL_UNITY_BATCH)
    return()
  endif()
  vestrel_targets_below(targets ${PROJECT_SOURCE_DIR})
  set(compiled "")
  foreach(target IN LISTS targets)
    get_target_property(kind ${target} TYPE)
    if(kind MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
      set_target_properties(${target} PROPERTIES
        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VESTREL_UNITY_BATCH})
      list(APPEND compiled ${target})
    endif()
  endforeach()
  # Files whose internal names meet a neighbour's in their batch are compiled
  # on their own (cmake/unity-alone.txt, one path from the source root per
  # line). A file added to a target moves the batches after it: a clash that
  # then shows in CI goes on that list.
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity-alone.txt alone REGEX "^[^#]")
  list(TRANSFORM alone PREPEND ${PROJECT_SOURCE_DIR}/)
  if(alone)
    set_source_files_properties(${alone} TARGET_DIRECTORY ${compiled}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
