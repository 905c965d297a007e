# Runs the screenshot tool; when it fails the manual is made without the pictures it could not
# grab (a warning, not a broken build).
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${TOOL} ${OUT}
                RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0)
  message(WARNING "manualshots failed (${rc}); the manual leaves out the pictures it could not grab")
endif()
file(TOUCH ${OUT}/.stamp)
