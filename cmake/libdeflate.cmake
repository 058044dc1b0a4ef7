# gzip for the metrics comes from libdeflate (MIT), linked statically into
# the module: Debian 12's libdeflate-dev 1.14, whose libdeflate.a is
# position-independent and imports nothing beyond __stack_chk_fail
# (Debian 11's 1.7 is no faster than a hand-written encoder). Its sources
# and binaries never enter the repository; it is found, in this order:
#
#   1. HOSTPROBE_LIBDEFLATE_ROOT: a libdeflate-dev .deb unpacked with dpkg -x
#      (the prebuild hands the Debian 11 root one per target);
#   2. the system's libdeflate-dev, if it is 1.14 or newer and for the target;
#   3. Debian 12's .deb for the target, fetched once with apt-get download
#      under a private apt configuration (its own sources, lists and cache,
#      with the arm64 architecture added) into
#      ${XDG_CACHE_HOME:-~/.cache}/hostprobe/libdeflate/, and unpacked there.
#
# Defines the imported target hostprobe::libdeflate. As a script,
#
#   cmake -DHOSTPROBE_LIBDEFLATE_ARCH=amd64|arm64 -P cmake/libdeflate.cmake
#
# it only makes sure the cache holds the package for that architecture and
# prints its folder (for a build that cannot fetch, such as the Debian 11
# root's).

set(HOSTPROBE_LIBDEFLATE_ROOT "" CACHE PATH "A libdeflate-dev package unpacked with dpkg -x (holds usr/include and usr/lib/<triplet>)")
set(hostprobe_libdeflate_least 1.14)

if(CMAKE_SCRIPT_MODE_FILE)
  set(hostprobe_processor "${HOSTPROBE_LIBDEFLATE_ARCH}")
else()
  set(hostprobe_processor "${CMAKE_SYSTEM_PROCESSOR}")
endif()
if(hostprobe_processor MATCHES "^(x86_64|AMD64|amd64)$")
  set(hostprobe_deb_arch amd64)
  set(hostprobe_triplet x86_64-linux-gnu)
elseif(hostprobe_processor MATCHES "^(aarch64|arm64)$")
  set(hostprobe_deb_arch arm64)
  set(hostprobe_triplet aarch64-linux-gnu)
else()
  message(FATAL_ERROR "libdeflate: no Debian package is named for the processor '${hostprobe_processor}'")
endif()

# The version a libdeflate.h declares, as "major.minor"; empty without one.
function(hostprobe_libdeflate_version header out)
  set(version "")
  if(EXISTS "${header}")
    file(STRINGS "${header}" lines REGEX "^#define LIBDEFLATE_VERSION_(MAJOR|MINOR)[ \t]+[0-9]+")
    foreach(line ${lines})
      if(line MATCHES "MAJOR[ \t]+([0-9]+)")
        set(major ${CMAKE_MATCH_1})
      elseif(line MATCHES "MINOR[ \t]+([0-9]+)")
        set(minor ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(DEFINED major AND DEFINED minor)
      set(version "${major}.${minor}")
    endif()
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

# Sets hostprobe_libdeflate_include and hostprobe_libdeflate_library from an
# unpacked package, or leaves them unset.
function(hostprobe_libdeflate_in prefix)
  set(header "${prefix}/usr/include/libdeflate.h")
  set(library "${prefix}/usr/lib/${hostprobe_triplet}/libdeflate.a")
  if(EXISTS "${header}" AND EXISTS "${library}")
    set(hostprobe_libdeflate_include "${prefix}/usr/include" PARENT_SCOPE)
    set(hostprobe_libdeflate_library "${library}" PARENT_SCOPE)
  endif()
endfunction()

# Fetches and unpacks libdeflate-dev for the target into `prefix`.
function(hostprobe_fetch_libdeflate cache prefix)
  find_program(hostprobe_apt_get apt-get)
  find_program(hostprobe_dpkg dpkg)
  set(remedy "install Debian 12's libdeflate-dev (apt-get install libdeflate-dev), or unpack its .deb for ${hostprobe_deb_arch} with dpkg -x and name the folder with -DHOSTPROBE_LIBDEFLATE_ROOT=")
  if(NOT hostprobe_apt_get OR NOT hostprobe_dpkg)
    message(FATAL_ERROR "libdeflate ${hostprobe_libdeflate_least} or newer is needed to build the module and apt-get or dpkg is not here to fetch it: ${remedy}")
  endif()
  set(apt "${cache}/apt")
  file(MAKE_DIRECTORY "${apt}/lists/partial" "${apt}/cache/archives/partial" "${apt}/preferences.d" "${cache}/download")
  set(keyring /usr/share/keyrings/debian-archive-keyring.gpg)
  if(NOT EXISTS "${keyring}")
    message(FATAL_ERROR "libdeflate: ${keyring} is missing (apt-get install debian-archive-keyring), so Debian 12's package cannot be verified: ${remedy}")
  endif()
  file(WRITE "${apt}/sources.list"
    "deb [arch=amd64,arm64 signed-by=${keyring}] http://deb.debian.org/debian bookworm main\n"
    "deb [arch=amd64,arm64 signed-by=${keyring}] http://deb.debian.org/debian bookworm-updates main\n")
  set(options
    -o "Dir::Etc::sourcelist=${apt}/sources.list" -o "Dir::Etc::sourceparts=-"
    -o "Dir::Etc::preferencesparts=${apt}/preferences.d"
    -o "Dir::State::Lists=${apt}/lists" -o "Dir::Cache=${apt}/cache"
    -o "APT::Architectures::=amd64" -o "APT::Architectures::=arm64"
    -o "APT::Sandbox::User=root" -o "Acquire::Retries=3")
  message(STATUS "libdeflate: fetching Debian 12's libdeflate-dev for ${hostprobe_deb_arch} into ${cache}")
  execute_process(COMMAND "${hostprobe_apt_get}" ${options} -qq update
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    file(GLOB old "${cache}/download/*.deb")
    if(old)
      file(REMOVE ${old})
    endif()
    execute_process(COMMAND "${hostprobe_apt_get}" ${options} -qq download "libdeflate-dev:${hostprobe_deb_arch}"
      WORKING_DIRECTORY "${cache}/download" RESULT_VARIABLE status OUTPUT_VARIABLE more ERROR_VARIABLE more)
    string(APPEND output "${more}")
  endif()
  file(GLOB debs "${cache}/download/libdeflate-dev_*_${hostprobe_deb_arch}.deb")
  if(NOT status EQUAL 0 OR NOT debs)
    message(FATAL_ERROR "libdeflate: apt-get could not fetch Debian 12's libdeflate-dev for ${hostprobe_deb_arch} (is deb.debian.org reachable?):\n${output}\nOr ${remedy}")
  endif()
  list(GET debs 0 deb)
  # Unpacked beside, renamed into place once whole.
  file(REMOVE_RECURSE "${prefix}.partial")
  execute_process(COMMAND "${hostprobe_dpkg}" -x "${deb}" "${prefix}.partial" RESULT_VARIABLE status ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "libdeflate: dpkg -x ${deb} failed: ${output}")
  endif()
  file(REMOVE_RECURSE "${prefix}")
  file(RENAME "${prefix}.partial" "${prefix}")
endfunction()

# Sets hostprobe_libdeflate_prefix, _include and _library from the cache,
# fetching the package into it first where it is not there.
macro(hostprobe_cached_libdeflate)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(cache "$ENV{XDG_CACHE_HOME}/hostprobe/libdeflate")
  else()
    set(cache "$ENV{HOME}/.cache/hostprobe/libdeflate")
  endif()
  set(hostprobe_libdeflate_prefix "${cache}/${hostprobe_deb_arch}")
  file(MAKE_DIRECTORY "${cache}")
  # Builds of other trees may fetch at the same time.
  file(LOCK "${cache}/.lock" GUARD PROCESS TIMEOUT 600)
  hostprobe_libdeflate_in("${hostprobe_libdeflate_prefix}")
  if(NOT hostprobe_libdeflate_library)
    hostprobe_fetch_libdeflate("${cache}" "${hostprobe_libdeflate_prefix}")
    hostprobe_libdeflate_in("${hostprobe_libdeflate_prefix}")
  endif()
  file(LOCK "${cache}/.lock" RELEASE)
  if(NOT hostprobe_libdeflate_library)
    message(FATAL_ERROR "libdeflate: the package unpacked in ${hostprobe_libdeflate_prefix} holds no libdeflate.a for ${hostprobe_triplet}")
  endif()
endmacro()

if(CMAKE_SCRIPT_MODE_FILE)
  hostprobe_cached_libdeflate()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${hostprobe_libdeflate_prefix}")
  return()
endif()

if(HOSTPROBE_LIBDEFLATE_ROOT)
  hostprobe_libdeflate_in("${HOSTPROBE_LIBDEFLATE_ROOT}")
  if(NOT hostprobe_libdeflate_library)
    message(FATAL_ERROR "libdeflate: ${HOSTPROBE_LIBDEFLATE_ROOT} holds no usr/include/libdeflate.h and usr/lib/${hostprobe_triplet}/libdeflate.a")
  endif()
else()
  find_path(hostprobe_system_libdeflate_include libdeflate.h)
  find_library(hostprobe_system_libdeflate_library NAMES libdeflate.a)
  hostprobe_libdeflate_version("${hostprobe_system_libdeflate_include}/libdeflate.h" system_version)
  if(hostprobe_system_libdeflate_library AND system_version AND NOT system_version VERSION_LESS hostprobe_libdeflate_least)
    set(hostprobe_libdeflate_include "${hostprobe_system_libdeflate_include}")
    set(hostprobe_libdeflate_library "${hostprobe_system_libdeflate_library}")
  else()
    hostprobe_cached_libdeflate()
  endif()
endif()

hostprobe_libdeflate_version("${hostprobe_libdeflate_include}/libdeflate.h" hostprobe_libdeflate_version_found)
if(NOT hostprobe_libdeflate_version_found OR hostprobe_libdeflate_version_found VERSION_LESS hostprobe_libdeflate_least)
  message(FATAL_ERROR "libdeflate: ${hostprobe_libdeflate_include}/libdeflate.h is version '${hostprobe_libdeflate_version_found}', older than ${hostprobe_libdeflate_least}")
endif()
message(STATUS "libdeflate ${hostprobe_libdeflate_version_found}: ${hostprobe_libdeflate_library}")

add_library(hostprobe::libdeflate STATIC IMPORTED GLOBAL)
set_target_properties(hostprobe::libdeflate PROPERTIES
  IMPORTED_LOCATION "${hostprobe_libdeflate_library}"
  INTERFACE_INCLUDE_DIRECTORIES "${hostprobe_libdeflate_include}")
# For bench/gzip.js, which builds against the same library.
set(HOSTPROBE_LIBDEFLATE_LIBRARY "${hostprobe_libdeflate_library}" CACHE INTERNAL "")
set(HOSTPROBE_LIBDEFLATE_INCLUDE "${hostprobe_libdeflate_include}" CACHE INTERNAL "")
