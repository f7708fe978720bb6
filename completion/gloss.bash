# Bash completion for gloss, glossbind, glosscheck, glosspeek and glosslist.
#
# glossbind completes its options and file names; glosspeek and glosslist
# complete an index file first, then the topic names of that index, as
# glosslist lists them; gloss completes its options, an index after -f or
# --index, the values of --sort and --color=, the programs whose help is on
# the index path after --app, and the topic names of its index path (or of
# the indexes that -f FILE, -fFILE, --index FILE and --index=FILE name, or
# of the program that --app NAME or --app=NAME names), as gloss -l lists
# them, those that begin with '-' only after --; glosscheck completes file
# names.
#
# Topic names come from help files and may hold any character but a blank:
# they are read line by line, never split, globbed or evaluated, and each
# goes into COMPREPLY quoted for the shell, so that what is inserted is the
# name itself, and what readline inserts for several of them is always the
# beginning of a whole word.

# _gloss_line: the words of the command line up to the cursor, as typed, in
# _gloss_words (split at unquoted blanks only), and the number of the word
# being completed in _gloss_cword. COMP_WORDS is not used: it is split at
# ':', '=' and the like, which a topic name may hold.
_gloss_line() {
  local line=${COMP_LINE:0:COMP_POINT} quote= c i
  _gloss_words=("")
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ -z $quote && ($c == ' ' || $c == $'\t') ]]; then
      [[ -n ${_gloss_words[-1]} ]] && _gloss_words+=("")
      continue
    fi
    _gloss_words[-1]+=$c
    if [[ $quote == "'" ]]; then
      [[ $c == "'" ]] && quote=
    elif [[ $c == '\' ]]; then
      ((i++))
      _gloss_words[-1]+=${line:i:1}
    elif [[ $c == '"' || $c == "'" ]]; then
      if [[ $quote == "$c" ]]; then quote=; elif [[ -z $quote ]]; then quote=$c; fi
    fi
  done
  _gloss_cword=$((${#_gloss_words[@]} - 1))
}

# _gloss_dequote WORD: WORD as the shell reads it, for the quoting that
# people type (\x, '...', "..."), in REPLY. Nothing in it is expanded.
_gloss_dequote() {
  local word=$1 quote= c i
  REPLY=
  for ((i = 0; i < ${#word}; i++)); do
    c=${word:i:1}
    if [[ $quote == "'" ]]; then
      if [[ $c == "'" ]]; then quote=; else REPLY+=$c; fi
    elif [[ $c == '\' ]]; then
      c=${word:i+1:1}
      if [[ $quote == '"' && $c != [\$\`\"\\] ]]; then
        REPLY+='\'
      else
        ((i++))
      fi
      REPLY+=$c
    elif [[ $c == '"' ]]; then
      if [[ $quote == '"' ]]; then quote=; else quote='"'; fi
    elif [[ $c == "'" && -z $quote ]]; then
      quote="'"
    else
      REPLY+=$c
    fi
  done
}

# _gloss_open_quote TEXT: the quote that TEXT leaves open, if any, in
# _gloss_quote.
_gloss_open_quote() {
  local text=$1 c i
  _gloss_quote=
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    if [[ $_gloss_quote == "'" ]]; then
      [[ $c == "'" ]] && _gloss_quote=
    elif [[ $c == '\' ]]; then
      ((i++))
    elif [[ $c == "$_gloss_quote" ]]; then
      _gloss_quote=
    elif [[ -z $_gloss_quote && ($c == '"' || $c == "'") ]]; then
      _gloss_quote=$c
    fi
  done
}

# The characters that the shell would give a meaning, outside quotes and
# inside double quotes, as patterns.
_gloss_special='[][ !"#$&'\''()*;<>?`{|}~\\]'
_gloss_special_in_double='[$`"!\\]'

# _gloss_quote_char C [OTHER]: C written for where it goes, in REPLY: inside
# the quote that the word left open (_gloss_quote), or else escaped where
# the shell would give it a meaning. Control characters go in as they are:
# bash reads them as plain characters. With OTHER, a character that needs a
# backslash is written in a form that begins with another character.
_gloss_quote_char() {
  local c=$1
  case $_gloss_quote in
    \') if [[ $c == "'" ]]; then REPLY="'\\''"; else REPLY=$c; fi ;;
    \")
      if [[ $c == '!' ]]; then
        REPLY='"\!"' # history expansion reaches into double quotes
      elif [[ $c != $_gloss_special_in_double ]]; then
        REPLY=$c
      elif [[ -n ${2-} ]]; then
        REPLY="\"'$c'\""
      else
        REPLY=\\$c
      fi
      ;;
    *)
      if [[ $c != $_gloss_special ]]; then
        REPLY=$c
      elif [[ -z ${2-} ]]; then
        REPLY=\\$c
      elif [[ $c == "'" ]]; then
        REPLY="\"'\""
      else
        REPLY="'$c'"
      fi
      ;;
  esac
}

# _gloss_quote_text TEXT [AT]: TEXT quoted character by character, in REPLY,
# so that every prefix of it that ends between characters is a prefix of
# the word; the character at AT gets the other form. Runs of characters
# that need no quoting are copied whole.
_gloss_quote_text() {
  local text=$1 at=${2--1} quoted= plain special
  case $_gloss_quote in
    \') special=\' ;;
    \") special=$_gloss_special_in_double ;;
    *) special=$_gloss_special ;;
  esac
  while [[ -n $text ]]; do
    plain=${text%%$special*}
    quoted+=$plain
    text=${text:${#plain}}
    ((at -= ${#plain}))
    [[ -n $text ]] || break
    if ((at == 0)); then _gloss_quote_char "${text:0:1}" other; else _gloss_quote_char "${text:0:1}"; fi
    quoted+=$REPLY
    text=${text:1}
    ((at--))
  done
  REPLY=$quoted
}

# _gloss_quote_all NAME...: the names, quoted, in COMPREPLY. Readline
# inserts what all candidates have in common; where the names part at a
# character that every one of them writes with a backslash, that would be a
# lone backslash, which makes the shell wait for another line. One name
# then writes that character otherwise, so that what is inserted stops
# before it.
_gloss_quote_all() {
  local -a names=("$@")
  local name common=${1-} i lead=
  COMPREPLY=()
  for name in "${names[@]}"; do
    until [[ $name == "$common"* ]]; do common=${common:0:${#common}-1}; done
    # What needs no quoting outside quotes needs none inside them either.
    if [[ $name == *$_gloss_special* ]]; then
      _gloss_quote_text "$name"
      COMPREPLY+=("$REPLY")
    else
      COMPREPLY+=("$name")
    fi
  done
  ((${#names[@]} > 1)) || return
  i=${#common}
  for name in "${names[@]}"; do
    ((${#name} > i)) || return
    _gloss_quote_char "${name:i:1}"
    [[ -z $lead || $lead == "${REPLY:0:1}" ]] || return
    lead=${REPLY:0:1}
  done
  _gloss_quote_text "${names[0]}" "$i"
  COMPREPLY[0]=$REPLY
}

# _gloss_files WORD TEXT [LEAD]: the files that complete WORD, or the part
# of it after LEAD (an option, as in -fFILE or --index=FILE), of which
# readline replaces the end TEXT: a file name that holds ':', '=' or '@'
# goes in whole, as topic names do.
_gloss_files() {
  local lead=${3-} kept
  compopt -o filenames 2>/dev/null
  _gloss_dequote "${1:${#lead}}"
  mapfile -t COMPREPLY < <(compgen -f -- "$REPLY")
  ((${#COMPREPLY[@]})) && [[ $1 == *"$2" ]] || return
  _gloss_dequote "${1:0:${#1}-${#2}}"
  kept=$REPLY
  _gloss_dequote "$lead"
  COMPREPLY=("${COMPREPLY[@]/#/"$REPLY"}")
  COMPREPLY=("${COMPREPLY[@]#"$kept"}")
}

# _gloss_offer [-u] WORD TEXT COMMAND...: what COMMAND prints, one name a
# line, when given WORD dequoted as its last argument, as completions of
# WORD, of which readline replaces the end TEXT (its own word, which breaks
# at the characters of COMP_WORDBREAKS and at an open quote). The name goes
# in whole: the candidate is what follows the part of WORD that stays. With
# -u, names that begin with '-' are left out: they would be read as options.
_gloss_offer() {
  local skip= word text prefix kept name
  local -a names=()
  [[ $1 == -u ]] && skip=1 && shift
  word=$1 text=$2
  shift 2
  COMPREPLY=()
  [[ $word == *"$text" ]] || return
  _gloss_dequote "$word"
  prefix=$REPLY
  kept=${word:0:${#word}-${#text}}
  _gloss_open_quote "$kept"
  _gloss_dequote "$kept"
  kept=$REPLY
  # Every name begins with prefix, and so with kept.
  mapfile -t names < <("$@" "$prefix" 2>/dev/null)
  if [[ -n $skip && -z $prefix ]]; then
    for name in "${!names[@]}"; do
      [[ ${names[name]} == -* ]] && unset 'names[name]'
    done
  fi
  names=("${names[@]#"$kept"}")
  _gloss_quote_all "${names[@]}"
}

# _gloss_index_file WORD: the file that WORD names as the shell reads it,
# in REPLY: dequoted, and with a leading unquoted ~ or ~user expanded.
_gloss_index_file() {
  local word=$1 home tilde='^~([A-Za-z0-9._-]*)(/.*)?$'
  if [[ $word =~ $tilde ]]; then
    # The name holds none of the shell's syntax, so this is tilde
    # expansion alone; an unknown user stays as typed, as in the shell.
    eval "home=~${BASH_REMATCH[1]}"
    _gloss_dequote "${BASH_REMATCH[2]}"
    REPLY=$home$REPLY
  else
    _gloss_dequote "$word"
  fi
}

_gloss_long_options=(all ignore-case index app search list where sort color help version)

# _gloss_long_option WORD: whether WORD, up to any '=', is one of gloss's
# long options, whose name is then in _gloss_long. getopt_long takes any
# beginning of a long option that begins no other: --in is --index, --i
# could be --ignore-case too.
_gloss_long_option() {
  local name=${1%%=*} option
  _gloss_long=
  [[ $name == --?* ]] || return 1
  name=${name:2}
  for option in "${_gloss_long_options[@]}"; do
    [[ $option == "$name" ]] && _gloss_long=$option && return 0
  done
  for option in "${_gloss_long_options[@]}"; do
    [[ $option == "$name"* ]] || continue
    [[ -n $_gloss_long ]] && _gloss_long= && return 1
    _gloss_long=$option
  done
  [[ -n $_gloss_long ]]
}

# _gloss_index_option WORD: whether WORD is gloss's -f or --index, alone
# (the index is the next word: _gloss_attached is empty) or with the index
# attached (-fFILE, -aiFILE, --index=FILE: _gloss_attached holds the text
# before the index, REPLY the index as typed).
_gloss_index_option() {
  local word=$1 name=${1%%=*} rest
  _gloss_attached= REPLY=
  if [[ $word == --* ]]; then
    _gloss_long_option "$word" && [[ $_gloss_long == index ]] || return 1
    if [[ $word == *=* ]]; then
      _gloss_attached=$name= REPLY=${word#*=}
    fi
    return 0
  fi
  [[ $word == -?* ]] || return 1
  rest=${word:1}
  while [[ $rest == [aiklwhV]* ]]; do rest=${rest:1}; done
  [[ $rest == f* ]] || return 1
  if [[ -n ${rest:1} ]]; then
    _gloss_attached=${word:0:${#word}-${#rest}+1} REPLY=${rest:1}
  fi
}

# _gloss_topics INDEX WORD TEXT: the topics of INDEX that begin with WORD,
# both as typed.
_gloss_topics() {
  _gloss_index_file "$1"
  COMPREPLY=()
  # A FIFO or a device as the index would leave Tab waiting.
  [[ -f $REPLY ]] && _gloss_offer "$2" "$3" glosslist "$REPLY"
}

# _gloss_apps: the programs whose help is on the index path, in
# _gloss_apps: the names NAME of the indexes NAME.idx that gloss -w lists,
# each once.
_gloss_apps() {
  local line name known
  local -a lines
  _gloss_apps=()
  mapfile -t lines < <(gloss -w 2>/dev/null)
  for line in "${lines[@]}"; do
    name=${line##*/}
    [[ $name == ?*.idx ]] || continue
    name=${name%.idx}
    for known in "${_gloss_apps[@]}"; do
      [[ $known == "$name" ]] && continue 2
    done
    _gloss_apps+=("$name")
  done
}

# _gloss_choices LEAD VALUE... WORD: LEAD and each VALUE, one a line, where
# that begins with WORD.
_gloss_choices() {
  local lead=$1 word=${!#} value
  for value in "${@:2:$# - 2}"; do
    [[ $lead$value == "$word"* ]] && printf '%s\n' "$lead$value"
  done
}

# _gloss_value OPTION WORD TEXT [LEAD]: the values of gloss's long option
# OPTION that complete WORD, or the part of it after LEAD (--sort=,
# --app=), of which readline replaces the end TEXT.
_gloss_value() {
  local -a values=()
  case $1 in
    app)
      _gloss_apps
      values=("${_gloss_apps[@]}")
      ;;
    sort) values=(name rank) ;;
    color) values=(auto always never) ;;
  esac
  _gloss_offer "$2" "$3" _gloss_choices "${4-}" "${values[@]}"
}

_gloss() {
  _gloss_line
  local cur=${_gloss_words[_gloss_cword]} i word regular=1
  local -a indexes=() offer=(-u) app=()
  for ((i = 1; i < _gloss_cword; i++)); do
    word=${_gloss_words[i]}
    [[ $word == -- ]] && offer=() && break
    # --app and --sort take a value, in the same word after '=' or as the
    # next one; the value is no word to look up.
    if _gloss_long_option "$word" && [[ $_gloss_long == @(app|sort) ]]; then
      if [[ $word == *=* ]]; then
        word=${word#*=}
      elif ((i + 1 == _gloss_cword)); then
        _gloss_value "$_gloss_long" "$cur" "$2"
        return
      else
        ((i++))
        word=${_gloss_words[i]}
      fi
      if [[ $_gloss_long == app ]]; then
        _gloss_dequote "$word"
        app=(--app="$REPLY")
      fi
      continue
    fi
    _gloss_index_option "$word" || continue
    if [[ -n $_gloss_attached ]]; then
      _gloss_dequote "$REPLY" # the shell expands no ~ inside a word
    elif ((i + 1 == _gloss_cword)); then
      _gloss_files "$cur" "$2"
      return
    else
      ((i++))
      _gloss_index_file "${_gloss_words[i]}"
    fi
    indexes+=(-f "$REPLY")
    # gloss reads an index that is not a regular file (a FIFO) to its end,
    # which would leave Tab waiting.
    [[ -f $REPLY ]] || regular=
  done
  if ((${#offer[@]})) && [[ $cur == -* ]]; then
    if _gloss_index_option "$cur" && [[ -n $_gloss_attached ]]; then
      _gloss_files "$cur" "$2" "$_gloss_attached"
      return
    fi
    if [[ $cur == *=* ]] && _gloss_long_option "$cur" &&
      [[ $_gloss_long == @(app|sort|color) ]]; then
      _gloss_value "$_gloss_long" "$cur" "$2" "${cur%%=*}="
      return
    fi
    # --color takes a value only after '=': the next word is one to look up.
    mapfile -t COMPREPLY < <(compgen -W '-a -i -f -k -l -w -h -V --all --ignore-case --index
      --app= --search --sort= --color --color= --list --where --help --version' -- "$cur")
    [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  COMPREPLY=()
  [[ -n $regular ]] && _gloss_offer "${offer[@]}" "$cur" "$2" gloss -l "${indexes[@]}" "${app[@]}" --
}

_glossbind() {
  _gloss_line
  local cur=${_gloss_words[_gloss_cword]} i
  if ((_gloss_cword > 1)) && [[ ${_gloss_words[_gloss_cword - 1]} == -o ]]; then
    _gloss_files "$cur" "$2"
    return
  fi
  # Options come before the first file; after it, everything is a file.
  for ((i = 1; i < _gloss_cword; i++)); do
    case ${_gloss_words[i]} in
      -o) ((i++)) ;;
      --) break ;;
      -?*) ;;
      *) break ;;
    esac
  done
  if ((i == _gloss_cword)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-h -o' -- "$cur")
    return
  fi
  _gloss_files "$cur" "$2"
}

_glosspeek() {
  _gloss_line
  local cur=${_gloss_words[_gloss_cword]}
  if ((_gloss_cword == 1)); then
    _gloss_files "$cur" "$2"
  else
    _gloss_topics "${_gloss_words[1]}" "$cur" "$2"
  fi
}

_glosslist() {
  _gloss_line
  local cur=${_gloss_words[_gloss_cword]} first=1
  COMPREPLY=()
  # Options come first; -f lists files and takes no prefix.
  while ((first < _gloss_cword)) && [[ ${_gloss_words[first]} == -* ]]; do ((first++)); done
  if ((_gloss_cword == first)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-f -h -V --files --help --version' -- "$cur")
  elif ((_gloss_cword == first)); then
    _gloss_files "$cur" "$2"
  elif ((_gloss_cword == first + 1)) && [[ ${_gloss_words[*]:1:first-1} != *-f* ]]; then
    _gloss_topics "${_gloss_words[first]}" "$cur" "$2"
  fi
}

_glosscheck() {
  _gloss_line
  _gloss_files "${_gloss_words[_gloss_cword]}" "$2"
}

complete -F _gloss gloss
complete -F _glosscheck glosscheck
complete -F _glossbind glossbind
complete -F _glosspeek glosspeek
complete -F _glosslist glosslist
