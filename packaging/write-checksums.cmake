# Run by CPack once the packages are written (CPACK_POST_BUILD_SCRIPTS):
# SHA256SUMS beside them, in the form `sha256sum -c SHA256SUMS` reads.
#
# CPack hands over the packages while they still lie in its staging
# directory and copies them into CPACK_PACKAGE_DIRECTORY afterwards, so the
# sums go there under the packages' bare names.
#
# It lists the packages of this run only and is written anew each time, so
# a stale package left in the directory from an older version never gets a
# sum that would vouch for it.
if(NOT CPACK_PACKAGE_FILES)
  message(FATAL_ERROR "CPack named no package files to sum")
endif()
if(NOT CPACK_PACKAGE_DIRECTORY)
  message(FATAL_ERROR "CPACK_PACKAGE_DIRECTORY is not set: no place for SHA256SUMS")
endif()

set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  file(SHA256 "${package}" sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()

file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${sums}")
message(STATUS "Checksums: ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
