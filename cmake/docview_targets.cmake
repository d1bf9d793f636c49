# How docview's targets are declared, and the two rules the build enforces on them.
#
# Layers: every library lives in one folder and may use the libraries it names in DEPS and,
# through them, everything below. Its sources see only the headers of those folders: each
# target compiles against an include root of its own under build/include/<target>/, holding
# links to just the folders it may use (src/platform/pc as platform/pc, src/view as view, ...).
# An include of a header from a layer above, or from a sibling not named, is not found.
#
# Sources: every .cpp under a folder with a CMakeLists.txt belongs to some target there; a file
# that no list names stops the configure (docview_check_sources_listed, called last). The folders
# are looked at again at every build, so a new file stops the next build too.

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
# own) is a source of some target defined there.
function(docview_check_sources_listed)
  docview_collect_directories(${CMAKE_SOURCE_DIR} dirs)
  set(listed "")
  foreach(dir ${dirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      foreach(source ${sources})
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
        list(APPEND listed ${source})
      endforeach()
    endforeach()
  endforeach()
  set(unlisted "")
  foreach(dir ${dirs})
    if(dir STREQUAL CMAKE_SOURCE_DIR)
      file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp)
    else()
      file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.cpp)
    endif()
    foreach(file ${files})
      # Files in a deeper configured folder are that folder's to list.
      set(owner ${dir})
      foreach(other ${dirs})
        string(LENGTH "${owner}" owner_length)
        string(LENGTH "${other}" other_length)
        string(FIND "${file}" "${other}/" at)
        if(other_length GREATER owner_length AND at EQUAL 0)
          set(owner ${other})
        endif()
      endforeach()
      if(owner STREQUAL dir AND NOT file IN_LIST listed)
        file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${file})
        list(APPEND unlisted ${shown})
      endif()
    endforeach()
  endforeach()
  if(unlisted)
    list(JOIN unlisted "\n  " shown)
    message(FATAL_ERROR "Sources that no target lists (add each to its folder's CMakeLists.txt):\n  ${shown}")
  endif()
endfunction()
