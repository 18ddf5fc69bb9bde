# Fails unless the library defines every libusb function that the program imports.
foreach(file PROGRAM LIBRARY)
    execute_process(COMMAND ${NM} -D ${${file}} OUTPUT_VARIABLE symbols_${file}
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(REGEX MATCHALL "U libusb_[A-Za-z0-9_]+" needed "${symbols_PROGRAM}")
string(REGEX MATCHALL "T libusb_[A-Za-z0-9_]+" provided "${symbols_LIBRARY}")
list(TRANSFORM needed REPLACE "^U " "")
list(TRANSFORM provided REPLACE "^T " "")
list(REMOVE_ITEM needed ${provided})
if(needed)
    message(FATAL_ERROR "The virtual instrument lacks libusb functions the program calls: ${needed}")
endif()
file(TOUCH ${STAMP})
