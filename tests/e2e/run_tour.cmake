# The demo's full tour, offscreen: demo data, then every window of the plug-in driven by
# the host's scripted input. Fails when any step of the walk fails, so that a change in
# a window that breaks `./run demo` is caught by the test suite.
# Expects -DDEMODATA=<generator> -DHOST=<morvane-sim> -DPLUGIN=<libvarnholt.so> -DWORK=<folder>.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home")
# Its own home, so that no settings file of the user's switches on logging or dumps.
set(ENV{HOME} "${WORK}/home")
execute_process(COMMAND "${DEMODATA}" "${WORK}/data" RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "demo data: ${rc}")
endif()
execute_process(
  COMMAND "${HOST}" --open "${WORK}/data/anatomy.vmr" --load-plugin "${PLUGIN}" --execute --tour "${WORK}/out"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 900)
string(REGEX MATCHALL "tour: [^\n]*" steps "${out}")
string(REPLACE ";" "\n" steps "${steps}")
message("${steps}")
if(NOT rc EQUAL 0)
  string(LENGTH "${err}" length)
  if(length GREATER 4000)
    math(EXPR start "${length} - 4000")
    string(SUBSTRING "${err}" ${start} 4000 err)
  endif()
  message(FATAL_ERROR "the tour failed (${rc}):\n${out}\n${err}")
endif()
