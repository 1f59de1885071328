# The build date for the banner, in the form of the compiler's __DATE__ ("Aug  1 2005").
#
# It is taken in UTC from string(TIMESTAMP), which honours SOURCE_DATE_EPOCH, so a build with
# that variable set is reproducible. The month comes from a list, not the locale.
function(hdrpeek_build_date out_var)
  string(TIMESTAMP month "%m" UTC)
  string(TIMESTAMP day "%d" UTC)
  string(TIMESTAMP year "%Y" UTC)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR index "${month} - 1")
  list(GET months ${index} month_name)
  string(REGEX REPLACE "^0" " " day "${day}")
  set(date "${month_name} ${day} ${year}")
  string(LENGTH "${date}" length)
  if(NOT length EQUAL 11)
    message(FATAL_ERROR "hdrpeek build date '${date}' is not 11 characters")
  endif()
  set(${out_var} "${date}" PARENT_SCOPE)
endfunction()
