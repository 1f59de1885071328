# Checks the banner date against SOURCE_DATE_EPOCH values with known days.
cmake_minimum_required(VERSION 3.25)
include("${BUILD_DATE_MODULE}")

foreach(row "1122854400=Aug  1 2005" "1735171199=Dec 25 2024" "946684800=Jan  1 2000"
            "1709208000=Feb 29 2024" "1696118399=Sep 30 2023")
  string(REPLACE "=" ";" row "${row}")
  list(GET row 0 epoch)
  list(GET row 1 want)
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  hdrpeek_build_date(date)
  if(NOT date STREQUAL want)
    message(FATAL_ERROR "SOURCE_DATE_EPOCH=${epoch} gives '${date}', expected '${want}'")
  endif()
endforeach()
