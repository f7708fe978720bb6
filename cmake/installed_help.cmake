# Writes OUTPUT: the help file SOURCE with each topic name that does not
# begin with "gloss" renamed, in its header and in "See also:" lines, so
# that the help gloss installs for itself shadows no application's topic.
#   cmake -DSOURCE=... -DOUTPUT=... -P installed_help.cmake
set(renamed
  "-a=gloss-a" "-i=gloss-i" "-f=gloss-f" "-k=gloss-k" "-l=gloss-l" "-w=gloss-w"
  "-h=gloss-h" "-V=gloss-V" "-o=glossbind-o" "topics=gloss-topics"
  "separators=gloss-separators" "pieces=gloss-pieces" "index=gloss-index"
  "exit=gloss-exit")

file(READ ${SOURCE} text)
string(REGEX MATCHALL "\nSee also: [^\n]*\n" references "${text}")
list(REMOVE_DUPLICATES references)
foreach(pair IN LISTS renamed)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 old)
  list(GET pair 1 new)
  string(REPLACE "\n: ${old}\n" "\n: ${new}\n" text "${text}")
endforeach()
# Names stand after ": " or ", " and before "," or "." in these lines.
foreach(line IN LISTS references)
  set(changed "${line}")
  foreach(pair IN LISTS renamed)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 old)
    list(GET pair 1 new)
    foreach(before ": " ", ")
      foreach(after "," ".")
        string(REPLACE "${before}${old}${after}" "${before}${new}${after}" changed "${changed}")
      endforeach()
    endforeach()
  endforeach()
  string(REPLACE "${line}" "${changed}" text "${text}")
endforeach()
file(WRITE ${OUTPUT} "${text}")
