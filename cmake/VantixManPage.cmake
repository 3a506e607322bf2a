# Writes the man page of vantix from its own help texts with help2man:
#   cmake -DVANTIX=path/to/vantix -DHELP2MAN=... -DOUT=vantix.1 -P VantixManPage.cmake
# The main help gives the synopsis; each command's --help becomes a section.
set(include_file ${OUT}.h2m)
file(WRITE ${include_file} "[COMMANDS]\n")
foreach(command check update ports sim)
  execute_process(COMMAND ${VANTIX} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vantix ${command} --help failed (${rc})")
  endif()
  # roff: a backslash is written \e; a line may not begin with a dot or a quote.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  file(APPEND ${include_file} ".SS vantix ${command}\n.nf\n${help}.fi\n")
endforeach()
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1
          --name "write firmware into a device over a serial line"
          --include ${include_file} --output ${OUT} ${VANTIX}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed (${rc})")
endif()
