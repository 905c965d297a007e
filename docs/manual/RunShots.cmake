# Runs the screenshot tools one after the other; when it fails the manual is made without the pictures it could not
# grab (a warning, not a broken build).
foreach(tool IN LISTS TOOLS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${tool} ${OUT}
                  RESULT_VARIABLE rc TIMEOUT 300)
  if(NOT rc EQUAL 0)
    message(WARNING "${tool} failed (${rc}); the manual leaves out the pictures it could not grab")
  endif()
endforeach()
file(TOUCH ${OUT}/.stamp)
