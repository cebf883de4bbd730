# Compiles PROBE (syntax only) with the compiler options listed in FLAGS. EXPECT is "compiles",
# or the include that must fail to be found; any other failure is a fault of the probe.
execute_process(
  COMMAND "${COMPILER}" "@${FLAGS}" -fsyntax-only "${PROBE}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)

if(EXPECT STREQUAL "compiles")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROBE} uses only what its part may, yet did not compile:\n${errors}")
  endif()
  return()
endif()

if(result EQUAL 0)
  message(FATAL_ERROR "${PROBE} compiled: ${EXPECT} is within the reach of the engine library")
endif()
string(FIND "${errors}" "${EXPECT}: No such file or directory" missing)
if(missing EQUAL -1)
  message(FATAL_ERROR "${PROBE} failed, but not for want of ${EXPECT}:\n${errors}")
endif()
