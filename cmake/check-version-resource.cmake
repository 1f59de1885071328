# Checks the version information of one Windows program (cmake -P):
#   EXE        the built .exe           PROGRAM    its name, without .exe
#   VERSION    the project's version    COPYRIGHT  the licence's copyright line
# Each string of the resource must follow its key, both in UTF-16 with their terminators as
# Windows stores them, and the fixed part, from which Properties shows "File version", must hold
# the same numbers.
cmake_minimum_required(VERSION 3.25)

file(READ ${EXE} hex HEX)
set(failures "")

# The hex digits of ASCII text in UTF-16LE.
function(utf16_hex text out)
  string(HEX "${text}" bytes)
  string(REGEX REPLACE "(..)" "\\100" wide "${bytes}")
  set(${out} ${wide} PARENT_SCOPE)
endfunction()

# A value starts on a 32-bit boundary, so one UTF-16 NUL of padding may follow the key's own.
foreach(pair IN ITEMS "ProductName=n64tools" "FileVersion=${VERSION}" "ProductVersion=${VERSION}"
        "OriginalFilename=${PROGRAM}.exe" "InternalName=${PROGRAM}" "LegalCopyright=${COPYRIGHT}"
        "FileDescription=${PROGRAM}: ")
  string(FIND "${pair}" "=" at)
  string(SUBSTRING "${pair}" 0 ${at} key)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${pair}" ${at} -1 value)
  utf16_hex("${key}" key_hex)
  utf16_hex("${value}" value_hex)
  if(NOT key STREQUAL "FileDescription")
    string(APPEND value_hex "0000") # the whole value, not a prefix
  endif()
  if(NOT hex MATCHES "${key_hex}0000(0000)?${value_hex}")
    string(APPEND failures "\n${key} is not '${value}'")
  endif()
endforeach()

# VS_FIXEDFILEINFO: its signature 0xFEEF04BD, the structure version, then the file and product
# versions as two little-endian 32-bit words each, major and minor in the first, patch and build
# in the second.
string(FIND "${hex}" "bd04effe" at)
if(at LESS 0)
  string(APPEND failures "\nno fixed version information")
else()
  function(word16 offset out)
    string(SUBSTRING "${hex}" ${offset} 4 le)
    string(SUBSTRING "${le}" 2 2 high)
    string(SUBSTRING "${le}" 0 2 low)
    math(EXPR value "0x${high}${low}")
    set(${out} ${value} PARENT_SCOPE)
  endfunction()
  foreach(which IN ITEMS file product)
    if(which STREQUAL "file")
      math(EXPR ms "${at} + 16")
    else()
      math(EXPR ms "${at} + 32")
    endif()
    math(EXPR ms_high "${ms} + 4")
    math(EXPR ls "${ms} + 8")
    math(EXPR ls_high "${ms} + 12")
    word16(${ms_high} major)
    word16(${ms} minor)
    word16(${ls_high} patch)
    word16(${ls} build)
    if(NOT "${major}.${minor}.${patch}.${build}" STREQUAL "${VERSION}.0")
      string(APPEND failures
             "\n${which} version is ${major}.${minor}.${patch}.${build}, expected ${VERSION}.0")
    endif()
  endforeach()
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${EXE}:${failures}")
endif()
