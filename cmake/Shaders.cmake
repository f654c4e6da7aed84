# The renderer's GLSL shaders, compiled to SPIR-V at build time into build/shaders;
# every folder that holds programs gets a "shaders" link to it, so each program finds
# its shaders beside itself.
find_program(GLSLC_PROGRAM glslc REQUIRED)
file(GLOB ts2_shader_sources CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/shaders/*.vert" "${PROJECT_SOURCE_DIR}/shaders/*.frag")
file(GLOB ts2_shader_includes CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/shaders/*.glsl")
set(ts2_shader_dir "${PROJECT_BINARY_DIR}/shaders")
file(MAKE_DIRECTORY "${ts2_shader_dir}")
set(ts2_shader_outputs)
foreach(src ${ts2_shader_sources})
  get_filename_component(n ${src} NAME)
  set(out "${ts2_shader_dir}/${n}.spv")
  add_custom_command(OUTPUT "${out}"
                     COMMAND ${GLSLC_PROGRAM} --target-env=vulkan1.0 -I "${PROJECT_SOURCE_DIR}/shaders"
                             -o "${out}" "${src}"
                     DEPENDS "${src}" ${ts2_shader_includes}
                     COMMENT "Compiling shader ${n}" VERBATIM)
  list(APPEND ts2_shader_outputs "${out}")
endforeach()
add_custom_target(ts2_shaders ALL DEPENDS ${ts2_shader_outputs})
foreach(d app tools tests bench)
  file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/${d}")
  if(NOT EXISTS "${PROJECT_BINARY_DIR}/${d}/shaders")
    file(CREATE_LINK "${ts2_shader_dir}" "${PROJECT_BINARY_DIR}/${d}/shaders" SYMBOLIC)
  endif()
endforeach()
