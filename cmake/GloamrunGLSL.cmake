# GLSL programs compiled to SPIR-V at build time with Debian's glslc.

# The engine loads a program "<Name>" as "<Name>.spv" from the Resources folder beside the
# executables, so every configuration compiles its programs there.
find_program(GLOAMRUN_GLSLC glslc REQUIRED)
set(GLOAMRUN_RESOURCES_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Resources)

# gloamrun_glsl_programs(<target> <sources...>): a target that compiles each <Name>.vert and
# <Name>.frag into ${GLOAMRUN_RESOURCES_DIR}/<Name>.spv for Vulkan 1.2. Names are kept in the
# modules (no optimisation, which may strip them): reflection finds parameters by name. Ninja
# follows glslc's dependency files, so a changed include recompiles the program.
function(gloamrun_glsl_programs target)
  set(outputs)
  set(seen)
  foreach(source ${ARGN})
    get_filename_component(absolute ${source} ABSOLUTE)
    get_filename_component(name ${source} NAME_WLE)
    get_filename_component(stage ${source} LAST_EXT)
    if(NOT stage STREQUAL ".vert" AND NOT stage STREQUAL ".frag")
      message(FATAL_ERROR "${source}: a GLSL program is a .vert or a .frag file")
    endif()
    if(name IN_LIST seen)
      message(FATAL_ERROR "${source}: a second program named ${name} would overwrite ${name}.spv")
    endif()
    list(APPEND seen ${name})
    set(output ${GLOAMRUN_RESOURCES_DIR}/${name}.spv)
    set(depfile ${CMAKE_CURRENT_BINARY_DIR}/glsl/${name}.spv.d)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${GLOAMRUN_RESOURCES_DIR} ${CMAKE_CURRENT_BINARY_DIR}/glsl
      COMMAND ${GLOAMRUN_GLSLC} --target-env=vulkan1.2 -Werror -MD -MF ${depfile} -MT ${output} -o ${output}
              ${absolute}
      DEPENDS ${absolute}
      DEPFILE ${depfile}
      COMMENT "Compiling the GLSL program ${name}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
