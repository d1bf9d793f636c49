# How docview's targets are declared, and the two rules the build enforces on them.
#
# Layers: every library lives in one folder and may use the libraries it names in DEPS and,
# through them, everything below. Its sources see only the headers of those folders: each
# target compiles against an include root of its own under build/include/<target>/, holding
# links to just the folders it may use (src/platform/pc as platform/pc, src/viewer/display as viewer/display, ...).
# An include of a header from a layer above, or from a sibling not named, is not found.
#
# Sources: every .cpp under a folder with a CMakeLists.txt belongs to some target there; a file
# that no list names fails the test sources_listed (docview_check_sources_listed, called last,
# writes down what the lists hold).

# docview_stage_includes(TARGET lib...): TARGET compiles against the folders of the given
# docview libraries and of everything they use.
function(docview_stage_includes target)
  get_target_property(links ${target} DOCVIEW_INCLUDE_LINKS)
  if(NOT links)
    set(links "")
  endif()
  foreach(dep ${ARGN})
    if(TARGET ${dep})
      get_target_property(dep_links ${dep} DOCVIEW_INCLUDE_LINKS)
      if(dep_links)
        list(APPEND links ${dep_links})
      endif()
    elseif(dep MATCHES "^dv_")
      message(FATAL_ERROR "${target} uses ${dep}, which is not defined yet: the folders are added "
                          "bottom up, a library after everything it uses.")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(link ${links})
    string(REPLACE "|" ";" parts ${link})
    list(GET parts 0 as)
    list(GET parts 1 folder)
    # A library in a subfolder of another's (src/viewer/display in src/viewer) is reached
    # through the outer link where that one is staged too.
    set(covered FALSE)
    foreach(other ${links})
      string(REPLACE "|" ";" other_parts ${other})
      list(GET other_parts 0 other_as)
      list(GET other_parts 1 other_folder)
      string(FIND "${as}" "${other_as}/" at)
      if(at EQUAL 0)
        string(LENGTH "${other_as}" other_length)
        string(SUBSTRING "${as}" ${other_length} -1 rest)
        if(NOT folder STREQUAL "${other_folder}${rest}")
          message(FATAL_ERROR "${target}: ${as} is inside ${other_as} but not its folder ${other_folder}${rest}")
        endif()
        set(covered TRUE)
      endif()
    endforeach()
    if(covered)
      continue()
    endif()
    get_filename_component(parent ${root}/${as} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${folder} ${root}/${as} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
  set_property(TARGET ${target} PROPERTY DOCVIEW_INCLUDE_LINKS ${links})
endfunction()

# docview_library(NAME SOURCES file... [DEPS lib...] [INCLUDE_AS path FOLDER dir]): a static
# library of the listed files. Its headers, in the current folder (or FOLDER), are included as
# "<path>/name.h": path is the folder's place under src/ unless INCLUDE_AS names another.
function(docview_library name)
  cmake_parse_arguments(ARG "" "INCLUDE_AS;FOLDER" "DEPS;SOURCES" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "docview_library(${name}) lists no sources.")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(NOT ARG_INCLUDE_AS)
    file(RELATIVE_PATH ARG_INCLUDE_AS ${CMAKE_SOURCE_DIR}/src ${ARG_FOLDER})
    if(ARG_INCLUDE_AS MATCHES "^\\.\\.")
      set(ARG_INCLUDE_AS "")
    endif()
  endif()
  if(ARG_INCLUDE_AS)
    set_property(TARGET ${name} PROPERTY DOCVIEW_INCLUDE_LINKS "${ARG_INCLUDE_AS}|${ARG_FOLDER}")
  endif()
  docview_stage_includes(${name} ${ARG_DEPS})
endfunction()

# docview_program(NAME SOURCES file... [DEPS lib...]): an executable of the listed files.
function(docview_program name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  docview_stage_includes(${name} ${ARG_DEPS})
endfunction()

function(docview_collect_directories dir out)
  set(found ${dir})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    docview_collect_directories(${sub} sub_found)
    list(APPEND found ${sub_found})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every .cpp in a configured folder (and in its subfolders without a CMakeLists.txt of their
# own) is a source of some target defined there; every test_*.py in a folder of listed test
# scripts is one of them. The configure writes down the folders and what is listed
# (generated/listed_sources.txt); the test sources_listed (cmake/check_sources_listed.cmake)
# looks at the folders and names what no list holds. Nothing is globbed at configure or build.
function(docview_check_sources_listed)
  docview_collect_directories(${CMAKE_SOURCE_DIR} dirs)
  set(lines "")
  foreach(dir ${dirs})
    string(APPEND lines "folder ${dir}\n")
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      foreach(source ${sources})
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
        string(APPEND lines "source ${source}\n")
      endforeach()
    endforeach()
  endforeach()
  get_property(scripts GLOBAL PROPERTY docview_listed_scripts)
  foreach(script ${scripts})
    string(APPEND lines "script ${script}\n")
  endforeach()
  set(list_file ${CMAKE_BINARY_DIR}/generated/listed_sources.txt)
  file(WRITE ${list_file}.new "${lines}")
  file(COPY_FILE ${list_file}.new ${list_file} ONLY_IF_DIFFERENT)
  file(REMOVE ${list_file}.new)
  if(DOCVIEW_TESTS)
    add_test(NAME sources_listed COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DLIST_FILE=${list_file}
      -P ${CMAKE_SOURCE_DIR}/cmake/check_sources_listed.cmake)
  endif()
endfunction()
