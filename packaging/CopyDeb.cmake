# Copies the package that cpack made (its file name carries version and architecture).
file(GLOB debs "${FROM}/*.deb")
if(NOT debs)
  message(FATAL_ERROR "cpack made no package in ${FROM}")
endif()
file(COPY ${debs} DESTINATION "${TO}")
