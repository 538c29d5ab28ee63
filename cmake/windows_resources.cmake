# The Windows executables' version resource and manifest (windres, from
# mingw-w64 in the cross build): kiv_windows_resources(TARGET "description").
# The manifest asks for no elevation (asInvoker), makes UTF-8 the process's
# code page for the narrow (A) functions and lets paths be longer than
# MAX_PATH where the system allows it. Nothing elsewhere.
if(WIN32)
  enable_language(RC)
endif()

function(kiv_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(KIV_RC_NAME ${target})
  set(KIV_RC_DESCRIPTION "${description}")
  set(KIV_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(KIV_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${KIV_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  # windres reads the manifest while it compiles the script.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES OBJECT_DEPENDS ${KIV_RC_MANIFEST})
endfunction()
