# Writes one gzip-compressed man page with help2man from a built program:
#   cmake -DHELP2MAN= -DGZIP= -DPROGRAM= -DHELP_OPTION= -DLANGUAGE=en|bg
#         -DINCLUDE=FILE.h2m -DOUTPUT=PAGE.1.gz -P make_page.cmake
# English pages come from the program's English help; Bulgarian ones from its
# own (Bulgarian) texts, with help2man's section names put into Bulgarian,
# since help2man has no Bulgarian catalogue.
get_filename_component(out_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
string(REGEX REPLACE "\\.gz$" "" page ${OUTPUT})
# help2man clears LANGUAGE and runs the program in its own locale, so a
# wrapper gives the program its language.
get_filename_component(name ${PROGRAM} NAME)
set(wrapper_dir ${out_dir}/wrapper)
if(LANGUAGE STREQUAL "en")
  set(language_setting "LANGUAGE=en")
else()
  set(language_setting "LANGUAGE=")
endif()
file(WRITE ${wrapper_dir}/${name} "#!/bin/sh\n${language_setting} exec '${PROGRAM}' \"$@\"\n")
file(CHMOD ${wrapper_dir}/${name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(
  COMMAND ${HELP2MAN} --locale=C.UTF-8 --no-info --no-discard-stderr --help-option=${HELP_OPTION}
          --include=${INCLUDE} --output=${page} ${wrapper_dir}/${name}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
if(NOT LANGUAGE STREQUAL "en")
  file(READ ${page} text)
  # help2man reads its arguments as Latin-1: the manual's name is put in here.
  string(REPLACE "\"User Commands\"" "\"Команди на потребителя\"" text "${text}")
  foreach(pair "NAME|ИМЕ" "SYNOPSIS|ОБЗОР" "DESCRIPTION|ОПИСАНИЕ" "OPTIONS|ОПЦИИ"
               "\"SEE ALSO\"|\"ВИЖТЕ СЪЩО\"" "AUTHOR|АВТОР" "COPYRIGHT|АВТОРСКО ПРАВО")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    string(REPLACE "\n.SH ${from}\n" "\n.SH ${to}\n" text "${text}")
  endforeach()
  file(WRITE ${page} "${text}")
endif()
# -n: no name or time stamp in the header, so the page is the same on every build.
execute_process(COMMAND ${GZIP} -9nf ${page} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${page}")
endif()
