# Run as a script (cmake -P) by the demo's build rule. Copies the demo's content folders from
# SOURCE into STAGE in the layout the development road searches (scripts, data, data/text, sounds,
# fonts, spritesheets), and lays every staged file out under its bare name in PACKTREE, the tree
# that puxpack packs: the game asks the packs for bare names. Two files of one name are an error.
# GENERATED, when given, is a list of trees in the same layout, separated by '|' (the art and the
# sound bank made at build time), whose files join those of SOURCE. The texts of the sounds folder
# are the sources of its bank (tone texts and the bank's description), not content.
# Of the scripts only "defines.sprig" goes into the pack as source: the game reads it as text
# before the compiled bundle, which holds the other scripts.
# The stage is updated in place, not rebuilt: file(COPY) leaves a file alone when the staged copy
# has its timestamp, so staging again over unchanged sources rewrites nothing that a running test
# or game may be reading; files the sources no longer hold are removed at the end.
cmake_minimum_required(VERSION 3.25)
set(folders scripts data data/text sounds fonts spritesheets)
file(REMOVE_RECURSE "${PACKTREE}")
file(GLOB_RECURSE stale LIST_DIRECTORIES false "${STAGE}/*")
file(MAKE_DIRECTORY "${PACKTREE}")
foreach(folder ${folders})
  file(MAKE_DIRECTORY "${STAGE}/${folder}")
endforeach()
set(seen)
foreach(folder ${folders})
  # Each folder's own files; data/text is a folder of its own, not part of data.
  file(GLOB files LIST_DIRECTORIES false "${SOURCE}/${folder}/*")
  if(folder STREQUAL "sounds")
    list(FILTER files EXCLUDE REGEX "\\.(txt|desc)$")
  endif()
  if(DEFINED GENERATED)
    string(REPLACE "|" ";" trees "${GENERATED}")
    foreach(tree ${trees})
      file(GLOB generated LIST_DIRECTORIES false "${tree}/${folder}/*")
      list(APPEND files ${generated})
    endforeach()
  endif()
  foreach(file ${files})
    get_filename_component(name "${file}" NAME)
    if(name MATCHES "^\\.")
      continue()
    endif()
    if(name IN_LIST seen)
      message(FATAL_ERROR "the demo holds two files named ${name}; the pack keeps bare names")
    endif()
    list(APPEND seen ${name})
    file(COPY "${file}" DESTINATION "${STAGE}/${folder}")
    list(REMOVE_ITEM stale "${STAGE}/${folder}/${name}")
    if(folder STREQUAL "scripts" AND name MATCHES "\\.sprig$" AND NOT name STREQUAL "defines.sprig")
      continue()
    endif()
    file(COPY "${file}" DESTINATION "${PACKTREE}")
  endforeach()
endforeach()
if(stale)
  file(REMOVE ${stale})
endif()
