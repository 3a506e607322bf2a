# Writes a program's man page from its own help texts with help2man:
#   cmake -DPROGRAM=path/to/vantix -DNAME="what it does" -DVERSION=1.7.0 -DHELP2MAN=...
#         -DSOURCE_DIR=... -DOUT=vantix.1 [-DEXTRA=share/vantix.h2m] [-DCOMMANDS=check,update]
#         -P VantixManPage.cmake
# The main help gives the synopsis; each command's --help becomes a section
# of COMMANDS; EXTRA adds the sections no help text holds (environment, exit
# status, examples). The page's date is the commit's (help2man reads
# SOURCE_DATE_EPOCH), so that the same sources give the same page.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0 AND epoch)
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  endif()
endif()
string(REPLACE "," ";" COMMANDS "${COMMANDS}")
set(include_file ${OUT}.h2m)
file(WRITE ${include_file} "")
if(EXTRA)
  file(READ ${EXTRA} extra)
  file(APPEND ${include_file} "${extra}\n")
endif()
if(COMMANDS)
  file(APPEND ${include_file} "[COMMANDS]\n")
endif()
get_filename_component(program_name ${PROGRAM} NAME)
foreach(command IN LISTS COMMANDS)
  execute_process(COMMAND ${PROGRAM} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program_name} ${command} --help failed (${rc})")
  endif()
  # roff: a backslash is written \e; a line may not begin with a dot or a quote.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  # Unfilled, as the help shows it, two columns in: help lines of up to 78
  # columns fit an 80-column terminal.
  file(APPEND ${include_file} ".SS ${program_name} ${command}\n.in 2n\n.nf\n${help}.fi\n.in\n")
endforeach()
# --version-string: the footer names the program and its version, not the
# whole first line of --version (build, compiler, platform), which overran it.
file(SIZE ${include_file} include_size)
set(include_args)
if(include_size GREATER 0)
  set(include_args --include ${include_file})
endif()
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --version-string=${VERSION} --name ${NAME}
          ${include_args} --output ${OUT} ${PROGRAM}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed (${rc})")
endif()
