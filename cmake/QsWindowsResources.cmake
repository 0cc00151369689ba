# The resources every Windows program carries: an application manifest (runs as the
# invoking user, Windows 10/11 behaviour, Common Controls 6, optionally per-monitor
# DPI awareness) and a version resource (product, description, publisher, version,
# file name), compiled from packaging/windows/program.rc.in. The product's name,
# publisher and copyright come from QS_PRODUCT_NAME, QS_PUBLISHER and QS_COPYRIGHT.
#
#   qs_windows_resources(<target> DESCRIPTION <text> [DPI_AWARE])
#
# DPI_AWARE declares PerMonitorV2 (with the older per-monitor dpiAware as fallback):
# only for programs whose windows size and draw by their window's DPI, because
# Windows stops scaling a DPI-aware program's windows for it. The target may live in
# another folder; the file names come from the target's output name.
set(_qs_windows_resources_dir ${CMAKE_CURRENT_LIST_DIR}/../packaging/windows)

function(qs_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DPI_AWARE" "DESCRIPTION" "")
  if(NOT WIN32)
    return()
  endif()
  if(NOT arg_DESCRIPTION)
    message(FATAL_ERROR "qs_windows_resources(${target}): DESCRIPTION is missing")
  endif()
  get_target_property(QS_RC_NAME ${target} OUTPUT_NAME)
  if(NOT QS_RC_NAME)
    set(QS_RC_NAME ${target})
  endif()
  set(QS_RC_DESCRIPTION "${arg_DESCRIPTION}")
  # Texts in the resource script: a quote is written twice.
  string(REPLACE "\"" "\"\"" QS_RC_PUBLISHER "${QS_PUBLISHER}")
  string(REPLACE "\"" "\"\"" QS_RC_COPYRIGHT "${QS_COPYRIGHT}")
  # Four numbers for the binary version (major, minor, patch, build).
  set(QS_RC_VERSION_NUMBERS "")
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(_n "${PROJECT_VERSION_${part}}")
    if(_n STREQUAL "")
      set(_n 0)
    endif()
    list(APPEND QS_RC_VERSION_NUMBERS ${_n})
  endforeach()
  list(JOIN QS_RC_VERSION_NUMBERS "," QS_RC_VERSION_COMMAS)
  list(JOIN QS_RC_VERSION_NUMBERS "." QS_RC_VERSION_DOTS)
  if(arg_DPI_AWARE)
    set(QS_RC_DPI_SETTINGS
"  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">
    <windowsSettings>
      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>
      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>
    </windowsSettings>
  </application>
")
  else()
    set(QS_RC_DPI_SETTINGS "")
  endif()

  set(_dir ${CMAKE_BINARY_DIR}/packaging/windows/resources)
  configure_file(${_qs_windows_resources_dir}/program.manifest.in ${_dir}/${QS_RC_NAME}.manifest @ONLY)
  set(QS_RC_MANIFEST ${_dir}/${QS_RC_NAME}.manifest)
  configure_file(${_qs_windows_resources_dir}/program.rc.in ${_dir}/${QS_RC_NAME}.rc @ONLY)
  target_sources(${target} PRIVATE ${_dir}/${QS_RC_NAME}.rc)
  set_source_files_properties(${_dir}/${QS_RC_NAME}.rc TARGET_DIRECTORY ${target}
    PROPERTIES OBJECT_DEPENDS ${_dir}/${QS_RC_NAME}.manifest)
endfunction()
