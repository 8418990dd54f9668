# Builds one setup program (run with cmake -P by packaging/windows):
# stages the signed program, the files it needs beside it and the icon, then
# runs makensis, which signs the uninstaller and the setup program itself.
# Given: PROGRAM, VERSION, VERSION_QUAD, OUT, STAGE, SOURCE_DIR, BUILD_DIR,
# MAKENSIS, CERT, KEY, TIMESTAMP_URL.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})

set(sign sh ${SOURCE_DIR}/scripts/sign_windows.sh ${CERT} ${KEY})
file(COPY_FILE ${PROGRAM} ${STAGE}/kestrune.exe)
execute_process(COMMAND ${sign} ${STAGE}/kestrune.exe ${TIMESTAMP_URL} RESULT_VARIABLE signed)
if(NOT signed EQUAL 0)
  message(FATAL_ERROR "kestrune.exe could not be signed")
endif()

# The webview's loader and its licence go beside the program when the build has them.
# (the build copies the loader and Microsoft's LICENSE.txt for it beside kestrune.exe).
file(GLOB beside LIST_DIRECTORIES false ${BUILD_DIR}/WebView2Loader.dll ${BUILD_DIR}/LICENSE.txt)
set(files_nsh "")
set(unfiles_nsh "")
foreach(file IN LISTS beside)
  get_filename_component(name ${file} NAME)
  string(APPEND files_nsh "File \"${file}\"\n")
  string(APPEND unfiles_nsh "Delete \"$INSTDIR\\${name}\"\n")
endforeach()
file(WRITE ${STAGE}/files.nsh "${files_nsh}")
file(WRITE ${STAGE}/unfiles.nsh "${unfiles_nsh}")

execute_process(COMMAND convert ${SOURCE_DIR}/packaging/icons/128x128.png -define icon:auto-resize=64,48,32,16
                        ${STAGE}/kestrune.ico RESULT_VARIABLE converted)
if(NOT converted EQUAL 0)
  message(FATAL_ERROR "the setup program's icon could not be made (ImageMagick's convert)")
endif()

set(sign_command "sh \"${SOURCE_DIR}/scripts/sign_windows.sh\" \"${CERT}\" \"${KEY}\" \"%1\"")
if(NOT TIMESTAMP_URL STREQUAL "")
  string(APPEND sign_command " \"${TIMESTAMP_URL}\"")
endif()
execute_process(
  COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${VERSION} -DVERSION_QUAD=${VERSION_QUAD} -DSTAGE=${STAGE}
          -DOUTFILE=${OUT} "-DSIGN=${sign_command}" ${SOURCE_DIR}/packaging/windows/kestrune.nsi
  RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "makensis could not build ${OUT}")
endif()
