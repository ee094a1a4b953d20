# Turns the copied help sources in DIR into Windows-1251, the code page of the help file's declared
# language (Russian, 0x419): a help viewer reads the contents list, the index, the project's title
# and the pages in that code page. The pages and lists say so in their own charset line. A
# character that Windows-1251 cannot hold stops the build.
#   cmake -DDIR=<folder> -DICONV=<iconv> -P help_cp1251.cmake
file(GLOB texts ${DIR}/*.hhp ${DIR}/*.hhc ${DIR}/*.hhk ${DIR}/*.html)
foreach(path ${texts})
  file(READ ${path} text)
  string(REPLACE "charset=utf-8" "charset=windows-1251" text "${text}")
  file(WRITE ${path}.utf8 "${text}")
  execute_process(COMMAND ${ICONV} -f UTF-8 -t CP1251 -o ${path} ${path}.utf8 RESULT_VARIABLE failed)
  file(REMOVE ${path}.utf8)
  if(failed)
    message(FATAL_ERROR "${path} holds a character that Windows-1251 cannot hold")
  endif()
endforeach()
