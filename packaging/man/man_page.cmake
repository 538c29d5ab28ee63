# Writes a program's manual page from its --help texts with help2man: the
# program's own help, and for a program with subcommands a COMMANDS section
# with the help of every subcommand (found in the "Subcommands:" lists of the
# help texts, level by level), so that the page follows the commands.
#
#   cmake -DPROGRAM=path -DNAME=kivtool -DVERSION=0.1.0 -DSUMMARY="..." -DHELP2MAN=path
#         "-DEXTRA=a.h2m;b.h2m" -DOUT=kivtool.1 -P man_page.cmake
# EXTRA: help2man include files of sections written by hand (FILES, SEE ALSO, ...).
cmake_minimum_required(VERSION 3.22)

# Help texts are split into CMake lists of lines, in which ";" separates and
# brackets group: they stand in as other characters until the text is written.
string(ASCII 1 kSemicolon)
string(ASCII 2 kOpen)
string(ASCII 3 kClose)
function(lines_of text out)
  string(REPLACE ";" "${kSemicolon}" text "${text}")
  string(REPLACE "[" "${kOpen}" text "${text}")
  string(REPLACE "]" "${kClose}" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The help text of PROGRAM with the arguments in the list `words`.
function(help_of words out)
  execute_process(COMMAND "${PROGRAM}" ${words} --help
                  OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN words " " command)
    message(FATAL_ERROR "${NAME} ${command} --help failed (${status}): ${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The subcommand names a help text lists.
function(subcommands_of text out)
  set(names)
  set(in_list FALSE)
  lines_of("${text}" lines)
  foreach(line IN LISTS lines)
    if(line STREQUAL "Subcommands:")
      set(in_list TRUE)
    elseif(in_list AND line MATCHES "^  ([^ ]+)")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(in_list)
      set(in_list FALSE)
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# A line as roff text: backslashes and minus signs escaped, no control character first.
function(roff line out)
  string(REPLACE "\\" "\\e" line "${line}")
  string(REPLACE "-" "\\-" line "${line}")
  if(line MATCHES "^[.']")
    set(line "\\&${line}")
  endif()
  string(REPLACE "${kSemicolon}" ";" line "${line}")
  string(REPLACE "${kOpen}" "[" line "${line}")
  string(REPLACE "${kClose}" "]" line "${line}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# A subcommand's help text as roff: the lists of positionals, options and
# subcommands as tagged paragraphs, the rest as filled text.
function(roff_help text out)
  set(result "")
  set(in_list FALSE)
  lines_of("${text}" lines)
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      set(in_list FALSE)
      string(APPEND result ".PP\n")
    elseif(line MATCHES "^[A-Z][a-z]+:$")
      set(in_list TRUE)
      string(APPEND result ".PP\n.B ${line}\n")
    elseif(line MATCHES "^Usage: (.*)$")
      roff("${CMAKE_MATCH_1}" usage)
      string(APPEND result ".PP\n\\fBUsage:\\fR ${usage}\n")
    elseif(in_list AND line MATCHES "^  [^ ]")
      # "  TERM   description", or the term alone when it is too long for its column.
      string(SUBSTRING "${line}" 2 -1 rest)
      string(FIND "${rest}" "  " gap)
      if(gap EQUAL -1)
        roff("${rest}" term)
        string(APPEND result ".TP\n${term}\n")
      else()
        string(SUBSTRING "${rest}" 0 ${gap} term)
        string(SUBSTRING "${rest}" ${gap} -1 description)
        string(STRIP "${description}" description)
        roff("${term}" term)
        roff("${description}" description)
        string(APPEND result ".TP\n${term}\n${description}\n")
      endif()
    elseif(in_list)
      string(STRIP "${line}" line)
      roff("${line}" line)
      string(APPEND result "${line}\n")
    else()
      roff("${line}" line)
      string(APPEND result "${line}\n")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Every subcommand below `words`, depth first, as .SS sections.
function(command_sections words out)
  help_of("${words}" text)
  subcommands_of("${text}" names)
  set(result "")
  foreach(name IN LISTS names)
    set(path ${words} ${name})
    help_of("${path}" help)
    roff_help("${help}" body)
    list(JOIN path " " title)
    string(APPEND result ".SS \"${NAME} ${title}\"\n${body}")
    command_sections("${path}" below)
    string(APPEND result "${below}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(include "${OUT}.h2m")
set(extra "")
foreach(part IN LISTS EXTRA)
  file(READ "${part}" text)
  string(APPEND extra "${text}")
endforeach()
command_sections("" commands)
if(commands STREQUAL "")
  file(WRITE "${include}" "${extra}")
else()
  file(WRITE "${include}" "${extra}\n[COMMANDS]\n${commands}")
endif()

execute_process(COMMAND "${HELP2MAN}" --no-info "--version-string=${VERSION}"
                        "--name=${SUMMARY}" "--include=${include}" "--output=${OUT}" "${PROGRAM}"
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM} (${status}): ${error}")
endif()
