# Bash completion for gloss, glossbind, glosscheck, glosspeek and glosslist.
#
# glossbind completes its options and file names; glosspeek and glosslist
# complete an index file first, then the topic names of that index, as
# glosslist lists them; gloss completes its options, an index after -f, and
# the topic names of its index path (or of the indexes -f names), as
# gloss -l lists them; glosscheck completes file names.
#
# Topic names come from help files and may hold any character but a blank:
# they are read line by line, never split, globbed or evaluated, and each
# goes into COMPREPLY quoted for the shell, so that what is inserted is the
# name itself.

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

# _gloss_break WORD: how much of WORD readline leaves in place, in REPLY:
# up to its last unquoted COMP_WORDBREAKS character, or up to a quote that
# is still open, which is left in _gloss_quote. Readline replaces only what
# follows.
_gloss_break() {
  local word=$1 c i
  REPLY=0 _gloss_quote=
  for ((i = 0; i < ${#word}; i++)); do
    c=${word:i:1}
    if [[ $_gloss_quote == "'" ]]; then
      [[ $c == "'" ]] && _gloss_quote=
    elif [[ $c == '\' ]]; then
      ((i++))
    elif [[ $c == "$_gloss_quote" ]]; then
      _gloss_quote=
    elif [[ -z $_gloss_quote && ($c == '"' || $c == "'") ]]; then
      _gloss_quote=$c open=$((i + 1))
    elif [[ -z $_gloss_quote && $COMP_WORDBREAKS == *"$c"* ]]; then
      REPLY=$((i + 1))
    fi
  done
  [[ -n $_gloss_quote ]] && REPLY=$open
}

# _gloss_quote_text TEXT: TEXT quoted for where it goes, in REPLY: inside
# the quote that the word left open, or else with printf %q.
_gloss_quote_text() {
  local text=$1 c i
  case $_gloss_quote in
    \') REPLY=${text//\'/\'\\\'\'} ;;
    \")
      REPLY=
      for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        [[ $c == [\\\$\`\"] ]] && REPLY+='\'
        REPLY+=$c
      done
      ;;
    *) printf -v REPLY %q "$text" ;;
  esac
}

_gloss_files() {
  compopt -o filenames 2>/dev/null
  _gloss_dequote "$1"
  mapfile -t COMPREPLY < <(compgen -f -- "$REPLY")
}

# _gloss_offer WORD COMMAND...: what COMMAND prints, one name a line, when
# given WORD as typed and dequoted as its last argument, as completions of
# WORD.
_gloss_offer() {
  local word=$1 prefix kept name
  shift
  _gloss_dequote "$word"
  prefix=$REPLY
  _gloss_break "$word"
  _gloss_dequote "${word:0:REPLY}"
  kept=$REPLY
  COMPREPLY=()
  while IFS= read -r name; do
    _gloss_quote_text "${name:${#kept}}"
    COMPREPLY+=("$REPLY")
  done < <("$@" "$prefix" 2>/dev/null)
}

# _gloss_topics INDEX WORD: the topics of INDEX that begin with WORD, both as
# typed.
_gloss_topics() {
  _gloss_dequote "$1"
  local index=$REPLY
  [[ $1 == \~/* ]] && index=$HOME${index:1}
  _gloss_offer "$2" glosslist "$index"
}

_gloss() {
  _gloss_line
  local cur=${_gloss_words[_gloss_cword]} i
  local -a indexes=()
  if ((_gloss_cword > 1)) && [[ ${_gloss_words[_gloss_cword - 1]} == @(-f|--index) ]]; then
    _gloss_files "$cur"
    return
  fi
  for ((i = 1; i < _gloss_cword; i++)); do
    case ${_gloss_words[i]} in
      -f | --index)
        _gloss_dequote "${_gloss_words[i + 1]}"
        indexes+=(-f "$REPLY")
        ((i++))
        ;;
      --) break ;;
    esac
  done
  if [[ $cur == -* ]] && ((i == _gloss_cword)); then
    mapfile -t COMPREPLY < <(compgen -W '-a -i -f -k -l -w -h -V --all --ignore-case --index
      --search --list --where --help --version' -- "$cur")
    return
  fi
  _gloss_offer "$cur" gloss -l "${indexes[@]}" --
}

_glossbind() {
  _gloss_line
  local cur=${_gloss_words[_gloss_cword]} i
  if ((_gloss_cword > 1)) && [[ ${_gloss_words[_gloss_cword - 1]} == -o ]]; then
    _gloss_files "$cur"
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
  _gloss_files "$cur"
}

_glosspeek() {
  _gloss_line
  local cur=${_gloss_words[_gloss_cword]}
  if ((_gloss_cword == 1)); then
    _gloss_files "$cur"
  else
    _gloss_topics "${_gloss_words[1]}" "$cur"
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
    _gloss_files "$cur"
  elif ((_gloss_cword == first + 1)) && [[ ${_gloss_words[*]:1:first-1} != *-f* ]]; then
    _gloss_topics "${_gloss_words[first]}" "$cur"
  fi
}

_glosscheck() {
  _gloss_line
  _gloss_files "${_gloss_words[_gloss_cword]}"
}

complete -F _gloss gloss
complete -F _glosscheck glosscheck
complete -F _glossbind glossbind
complete -F _glosspeek glosspeek
complete -F _glosslist glosslist
