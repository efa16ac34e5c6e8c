# Writes OUT with the source tree's git revision, touching it only when the
# revision changed, so a build after a commit recompiles one file.
execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
                OUTPUT_VARIABLE _rev OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR _rev STREQUAL "")
  set(_rev "unknown")
endif()
set(_text "#pragma once\n#define CVKEYS_SOURCE_REVISION \"${_rev}\"\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" _old)
endif()
if(NOT "${_old}" STREQUAL "${_text}")
  file(WRITE "${OUT}" "${_text}")
endif()
